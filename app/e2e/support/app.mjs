// Opens the built page in a fresh browser, with the fake shell when `shell` options are given
// (as the desktop application) or without it (as a plain browser).
import { launchBrowser } from "./browser.mjs";
import { addFakeShell } from "./fakeShell.mjs";

export async function openApp(origin, { shell, path = "/", viewport } = {}) {
  const browser = await launchBrowser({ viewport });
  if (shell) await addFakeShell(browser.context, shell);
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error));
  await page.goto(`${origin}${path}`);
  return { page, pageErrors, close: browser.close };
}
