// A project in the real window: made through the shell's agent, opened in the page, its preview
// started. Shared by the window tests that need a live preview.
import { chmodSync, mkdirSync, readFileSync, existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { openNewProject, waitInPage } from "./webdriver.mjs";

/** The expression of the page's button whose text includes `text`, within `scope` (a selector). */
export const buttonWith = (text, scope = "body") =>
  `[...document.querySelector(${JSON.stringify(scope)}).querySelectorAll("button")]
    .find((button) => button.textContent.includes(${JSON.stringify(text)}))`;

/** Clicks an element found by a script expression with a real pointer (a user gesture). */
export async function clickFound(session, expression) {
  const element = await session.call("POST", "/execute/sync", {
    script: `return ${expression};`,
    args: [],
  });
  if (!element) throw new Error(`nothing to click: ${expression}`);
  const key = Object.keys(element)[0];
  await session.call("POST", `/element/${element[key]}/click`, {});
}

/** Makes a web project through the shell's agent, opens it and starts its preview. Returns its id. */
export async function openProjectWithPreview(session, name) {
  const projectId = await openNewProject(session, name);
  await startPreview(session);
  return projectId;
}

/** Starts the open project's preview once its files are listed and its packages installed. */
export async function startPreview(session) {
  const { inPage } = session;
  await waitInPage(
    session,
    `[...document.querySelectorAll('ul[aria-label="Files"] button')].some((b) => b.title === "App.jsx")`,
    "the project's files",
  );
  // Preview opens once the project's packages are installed.
  const previewButton = buttonWith("Preview", '[role="group"][aria-label="View"]');
  await waitInPage(session, `!${previewButton}.disabled`, "the Preview button");
  await inPage(`const done = arguments[arguments.length - 1];
    ${previewButton}.click();
    done();`);
}

/**
 * Waits until the preview has said which headset it emulates: the tool bar gains that choice then
 * and its buttons move (a press aimed at one before lands on another).
 */
export async function previewToolsInPlace(session) {
  await waitInPage(
    session,
    `document.querySelector('select[aria-label="Emulated headset"]')`,
    "the preview's headset choice",
  );
}

/**
 * A stand-in default browser for the private home: a desktop entry for web links whose program
 * appends each address it is given to a file. Returns a reader of the addresses opened so far.
 */
export function fakeBrowser(env) {
  const applications = join(env.XDG_DATA_HOME, "applications");
  mkdirSync(applications, { recursive: true });
  const log = join(env.HOME, "opened-links.txt");
  const program = join(env.HOME, "fake-browser.sh");
  writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(program, 0o755);
  writeFileSync(
    join(applications, "fake-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Fake browser\nExec=${program} %u\n` +
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n",
  );
  mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(
    join(env.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n" +
      "x-scheme-handler/https=fake-browser.desktop\n",
  );
  return () => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : []);
}
