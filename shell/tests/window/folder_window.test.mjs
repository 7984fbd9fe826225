// The projects folder chosen in GTK's own folder picker: the settings section's "Choose another
// folder…" opens the picker, xdotool types a path into it (Ctrl+L, the path, Return), and the
// section shows the chosen folder. The picker and the section are kept as screenshots.
//   node folder_window.test.mjs <path of the quillmoor executable> <artifacts folder>
import { execFile } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { Buffer } from "node:buffer";
import { join, resolve } from "node:path";
import { promisify } from "node:util";

import {
  checks,
  pageStarted,
  privateHome,
  sessionBus,
  sleep,
  startWindowSession,
  stopDrivers,
  waitInPage as waitFor,
} from "./webdriver.mjs";

const [executable, artifactsArg] = process.argv.slice(2);
if (!executable || !existsSync(executable)) {
  console.error(
    "usage: node folder_window.test.mjs <quillmoor executable> <artifacts folder>",
  );
  process.exit(2);
}
const artifacts = resolve(artifactsArg ?? "artifacts");
mkdirSync(artifacts, { recursive: true });

const { home, env, remove } = privateHome("quillmoor-folder-window-");
const bus = await sessionBus(env);
// An empty folder: the agent takes only an empty one as the new projects folder.
const chosen = join(home, "Chosen Projects");
mkdirSync(chosen);

setTimeout(() => {
  console.log("not ok - the folder window test did not finish within 200 s");
  stopDrivers();
  process.exit(1);
}, 200_000).unref();

const run = promisify(execFile);
const xdotool = (...args) => run("xdotool", args, { env });

const report = checks();
const { check } = report;
let shellWindow;

try {
  shellWindow = await startWindowSession(executable, env);
  const { call, inPage } = shellWindow;
  const waitInPage = (expression, what) => waitFor({ inPage }, expression, what);
  await pageStarted(inPage);

  await check(
    "the folder typed into GTK's picker shows in the section",
    async () => {
      // The router follows history changes, so the section opens without reloading the page.
      await inPage(`const done = arguments[arguments.length - 1];
      history.pushState({}, "", "/settings?section=projects");
      dispatchEvent(new PopStateEvent("popstate", { state: history.state }));
      done(true);`);
      await waitInPage(
        `[...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Choose another folder…")`,
        "the projects folder section",
      );
      await inPage(`const done = arguments[arguments.length - 1];
      [...document.querySelectorAll("button")]
        .find((b) => b.textContent.trim() === "Choose another folder…").click();
      done(true);`);
      const { stdout } = await xdotool(
        "search",
        "--sync",
        "--name",
        "Choose the projects folder",
      );
      const picker = stdout.trim().split("\n").at(-1);
      await xdotool("windowfocus", "--sync", picker);
      await sleep(500);
      await xdotool("key", "--clearmodifiers", "ctrl+l");
      await sleep(300);
      await xdotool("type", "--delay", "20", chosen);
      writeFileSync(
        join(artifacts, "window-folder-picker.png"),
        (
          await run("import", ["-window", "root", "png:-"], {
            env,
            encoding: "buffer",
            maxBuffer: 64 << 20,
          })
        ).stdout,
      );
      await xdotool("key", "Return");
      await waitInPage(
        `[...document.querySelectorAll("code")].some((code) => code.textContent === ${JSON.stringify(chosen)})`,
        "the chosen folder in the section",
      );
      writeFileSync(
        join(artifacts, "window-folder-chosen.png"),
        Buffer.from(await call("GET", "/screenshot"), "base64"),
      );
    },
  );
} catch (error) {
  report.failures += 1;
  console.log(`not ok - folder window test\n  ${error.stack ?? error}`);
} finally {
  await shellWindow?.close();
  bus.stop();
  remove();
}
console.log(
  report.failures === 0
    ? "window_folder: all checks passed"
    : `window_folder: ${report.failures} check(s) failed`,
);
process.exit(report.failures === 0 ? 0 : 1);
