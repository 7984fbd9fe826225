// Opens the built page in a fresh browser, with the fake shell when `shell` options are given
// (as the desktop application) or without it (as a plain browser). With `hostedOrigin` the page's
// hosted addresses reach the hosted stand-in there. `args` go to Chromium after the standard flags;
// `prepare` (the browser context) runs before the page loads. `welcome: "ask"` leaves the welcome
// questions unanswered, so that the page offers them. `waitUntil` is the load state `goto` waits for.
import assert from "node:assert/strict";
import { launchBrowser } from "./browser.mjs";
import { addFakeShell } from "./fakeShell.mjs";
import { routeHosted } from "./hosted.mjs";
import { screenshot } from "./artifacts.mjs";

export async function openApp(
  origin,
  { shell, path = "/", viewport, hostedOrigin, args, prepare, welcome, waitUntil } = {},
) {
  const browser = await launchBrowser({ viewport, args, welcome });
  if (shell) await addFakeShell(browser.context, shell);
  if (hostedOrigin) await routeHosted(browser.context, hostedOrigin);
  await prepare?.(browser.context);
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error));
  await page.goto(`${origin}${path}`, { waitUntil });
  return { page, pageErrors, close: browser.close };
}

/**
 * Opens the page as the desktop application (`options` as for `openApp`) once the launch gate has
 * lifted; `close` also checks that the page threw nothing, keeping a screenshot named `errorShot`
 * when it did.
 */
export async function openDesktopApp(origin, { errorShot, ...options } = {}) {
  const app = await openApp(origin, options);
  await app.page.getByText("Starting the agent…").waitFor({ state: "detached" });
  return {
    page: app.page,
    async close() {
      if (errorShot && app.pageErrors.length > 0) await screenshot(app.page, errorShot);
      await app.close();
      assert.deepEqual(app.pageErrors.map(String), []);
    },
  };
}
