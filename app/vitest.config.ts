import { defineConfig } from "vitest/config";

export default defineConfig({
  // Suites that sign in for real load the stand-ins from beside the page.
  server: { fs: { allow: [".."] } },
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.{ts,tsx}"],
    setupFiles: ["tests/support/setup.ts"],
    // Generous: the suites also run on small, busy machines.
    testTimeout: 20_000,
  },
});
