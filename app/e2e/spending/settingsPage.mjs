// Opens a settings section of the built page as the desktop application against the file's stand-in
// agent, with secrets read back through the fake shell.
import { openDesktopApp } from "../support/index.mjs";

export const viewport = { width: 1280, height: 900 };

export async function openSection(servers, section, { secrets = {}, shell = {} } = {}) {
  const app = await openDesktopApp(servers.server.origin, {
    shell: { sidecar: servers.agent.sidecar, secrets, ...shell },
    path: `/settings?section=${section}`,
    viewport,
  });
  const { page } = app;
  return {
    page,
    close: app.close,
    secret: (name) => page.evaluate((n) => window.__QUILLMOOR__.invoke("secret_get", { name: n }), name),
  };
}

/** Runs a body with an opened section; the browser closes however the body ends. */
export async function withSection(servers, section, options, body) {
  const opened = await openSection(servers, section, options);
  try {
    await body(opened);
  } finally {
    await opened.close();
  }
}

/** A control call to the stand-in agent. */
export const control = (agent, path, body) =>
  agent.call(path, { method: "POST", body: JSON.stringify(body) });
