// The page reads its build settings from `import.meta.env`; bundled for Node there are none.
(import.meta as unknown as { env?: Record<string, string> }).env ??= {};
