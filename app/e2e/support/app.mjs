// Opens the built page in a fresh browser, with the fake shell when `shell` options are given
// (as the desktop application) or without it (as a plain browser). With `hostedOrigin` the page's
// hosted addresses reach the hosted stand-in there.
import { launchBrowser } from "./browser.mjs";
import { addFakeShell } from "./fakeShell.mjs";
import { routeHosted } from "./hosted.mjs";

export async function openApp(origin, { shell, path = "/", viewport, hostedOrigin } = {}) {
  const browser = await launchBrowser({ viewport });
  if (shell) await addFakeShell(browser.context, shell);
  if (hostedOrigin) await routeHosted(browser.context, hostedOrigin);
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error));
  await page.goto(`${origin}${path}`);
  return { page, pageErrors, close: browser.close };
}
