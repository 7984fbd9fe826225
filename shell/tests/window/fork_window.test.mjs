// A fork link opened by the desktop (`xdg-open quillmoor://fork/<code>`) reaches the running window,
// which asks before continuing from the app; "Continue from it" makes the project and opens it. The
// agent forks from the hosted stand-in, started here. The question is kept as a screenshot.
//   node fork_window.test.mjs <path of the quillmoor executable> <artifacts folder>
import { spawn } from "node:child_process";
import { existsSync, mkdirSync } from "node:fs";
import { resolve } from "node:path";
import assert from "node:assert/strict";

import { startHosted } from "../../../standins/index.mjs";
import {
  checks,
  pageStarted,
  privateHome,
  sessionBus,
  startWindowSession,
  stopDrivers,
  waitInPage as waitFor,
  keepScreenshot,
} from "./webdriver.mjs";

const [executable, artifactsArg] = process.argv.slice(2);
if (!executable || !existsSync(executable)) {
  console.error(
    "usage: node fork_window.test.mjs <quillmoor executable> <artifacts folder>",
  );
  process.exit(2);
}
const artifacts = resolve(artifactsArg ?? "artifacts");
mkdirSync(artifacts, { recursive: true });

// A seeded app of the hosted stand-in: public, forkable, with files to continue from.
const appCode = "k3v9x2qa";

const hosted = await startHosted({ log: () => {} });
const { env, remove } = privateHome("quillmoor-fork-window-");
env.QUILLMOOR_HOSTED_URL = hosted.url;
const bus = await sessionBus(env);

setTimeout(() => {
  console.log("not ok - the fork window test did not finish within 240 s");
  stopDrivers();
  process.exit(1);
}, 240_000).unref();

const report = checks();
const { check } = report;
let shellWindow;

function xdgOpen(link) {
  return new Promise((done, fail) => {
    const child = spawn("xdg-open", [link], { env, stdio: "ignore" });
    child.once("error", fail);
    child.once("exit", (code) =>
      code === 0 ? done() : fail(new Error(`xdg-open ended with ${code}`)),
    );
  });
}

try {
  shellWindow = await startWindowSession(executable, env);
  const { call, inPage } = shellWindow;
  const waitInPage = (expression, what) => waitFor({ inPage }, expression, what);
  await pageStarted(inPage);

  await check(
    "a fork link from the desktop asks in the running window",
    async () => {
      // The shell registers its scheme at start; the link reaches it through a second launch.
      await xdgOpen(`quillmoor://fork/${appCode}`);
      await waitInPage(
        `document.querySelector('[role="dialog"]')?.textContent.includes("Continue from the app ${appCode}?")`,
        "the fork question",
      );
      await keepScreenshot(shellWindow, artifacts, "window-fork-question.png");
    },
  );

  await check('"Continue from it" makes the project and opens it', async () => {
    await inPage(`const done = arguments[arguments.length - 1];
      const button = [...document.querySelectorAll('[role="dialog"] button')]
        .find((candidate) => candidate.textContent.trim() === "Continue from it");
      button.click();
      done(true);`);
    await waitInPage(
      `/^\\/projects\\/[^/]+$/.test(location.pathname)`,
      "the new project's page",
    );
    await waitInPage(
      `document.body.textContent.includes("Orbit Garden")`,
      "the project's name",
    );
    await keepScreenshot(shellWindow, artifacts, "window-fork-project.png");
    const url = new URL(await call("GET", "/url"));
    assert.match(url.pathname, /^\/projects\/[^/]+$/);
  });
} catch (error) {
  report.failures += 1;
  console.log(`not ok - fork window test\n  ${error.stack ?? error}`);
} finally {
  await shellWindow?.close();
  await hosted.close();
  bus.stop();
  remove();
}
console.log(
  report.failures === 0
    ? "window_fork: all checks passed"
    : `window_fork: ${report.failures} check(s) failed`,
);
process.exit(report.failures === 0 ? 0 : 1);
