// The headset panel in the real window: "Copy link" puts the shared preview's link on the
// desktop's clipboard, where another program reads it.
//   node headset_window.test.mjs <path of the quillmoor executable> <artifacts folder>
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { Buffer } from "node:buffer";
import { join, resolve } from "node:path";
import assert from "node:assert/strict";

import {
  agentCall,
  checks,
  openNewProject,
  pressButton,
  privateHome,
  sessionBus,
  sleep,
  startWindowSession,
  stopDrivers,
  waitInPage,
} from "./webdriver.mjs";
import { previewToolsInPlace } from "./project.mjs";

const [executable, artifactsArg] = process.argv.slice(2);
if (!executable || !existsSync(executable)) {
  console.error(
    "usage: node headset_window.test.mjs <quillmoor executable> <artifacts folder>",
  );
  process.exit(2);
}
const artifacts = resolve(artifactsArg ?? "artifacts");
mkdirSync(artifacts, { recursive: true });

const { env, remove } = privateHome("quillmoor-headset-window-");
const bus = await sessionBus(env);

setTimeout(() => {
  console.log("not ok - the headset window test did not finish within 240 s");
  stopDrivers();
  process.exit(1);
}, 240_000).unref();

/** What another program reads from the clipboard; empty while nothing owns it. */
function clipboardText() {
  try {
    return execFileSync("xclip", ["-selection", "clipboard", "-o"], {
      env,
      timeout: 5000,
    }).toString();
  } catch {
    return "";
  }
}

const report = checks();
const { check } = report;
let shellWindow;

try {
  shellWindow = await startWindowSession(executable, env);
  const projectId = await openNewProject(shellWindow, "Window headset");

  await check(
    "Copy link puts the shared link on the desktop's clipboard",
    async () => {
      // The Headset button sits in the preview's tool bar: Preview is enabled once the packages are in.
      await pressButton(shellWindow, "Preview");
      await previewToolsInPlace(shellWindow);
      await pressButton(shellWindow, "Open this preview on a real headset");
      await waitInPage(
        shellWindow,
        `document.querySelector('[role="dialog"][aria-label="Open on a headset"]')`,
        "the headset panel",
      );
      await pressButton(shellWindow, "Share on Wi-Fi");
      await waitInPage(
        shellWindow,
        `document.querySelector('img[alt="QR code for the headset link"]')?.complete`,
        "the QR code",
      );
      const { lan } = await agentCall(
        shellWindow,
        "GET",
        `/projects/${projectId}/headset`,
      );
      assert.match(lan.urls[0], /^https:\/\/127\.0\.0\.2:\d+\/[0-9a-f]{32}\/$/);
      assert.notEqual(clipboardText(), lan.urls[0]);

      await pressButton(shellWindow, "Copy link");
      let text = "";
      for (
        let attempt = 0;
        attempt < 50 && text !== lan.urls[0];
        attempt += 1
      ) {
        await sleep(100);
        text = clipboardText();
      }
      writeFileSync(
        join(artifacts, "window-headset.png"),
        Buffer.from(await shellWindow.call("GET", "/screenshot"), "base64"),
      );
      assert.equal(text, lan.urls[0]);
      await pressButton(shellWindow, "Stop sharing");
      await waitInPage(
        shellWindow,
        `[...document.querySelectorAll("button")].some((b) => b.textContent === "Share on Wi-Fi")`,
        "the share stopped",
      );
    },
  );
} catch (error) {
  report.failures += 1;
  console.log(`not ok - headset window test\n  ${error.stack ?? error}`);
} finally {
  await shellWindow?.close();
  bus.stop();
  remove();
}
console.log(
  report.failures === 0
    ? "window_headset: all checks passed"
    : `window_headset: ${report.failures} check(s) failed`,
);
process.exit(report.failures === 0 ? 0 : 1);
