// Captures in the real window, where the shell decides: the sheet opens on Capture, its Download lands
// in the home's downloads folder under a name of its own, "Copy the text" reaches the system
// clipboard, and "Post on X" hands the default browser the post's https address, caption escaped.
//   node captures_window.test.mjs <path of the quillmoor executable> <artifacts folder>
import { execFileSync } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { join, resolve } from "node:path";
import { Buffer } from "node:buffer";
import assert from "node:assert/strict";

import {
  checks,
  privateHome,
  sessionBus,
  startWindowSession,
  stopDrivers,
  pageRendered,
  waitInPage,
} from "./webdriver.mjs";
import {
  buttonWith,
  clickFound,
  fakeBrowser,
  openProjectWithPreview,
  previewToolsInPlace,
} from "./project.mjs";

const [executable, artifactsArg] = process.argv.slice(2);
if (!executable || !existsSync(executable)) {
  console.error(
    "usage: node captures_window.test.mjs <quillmoor executable> <artifacts folder>",
  );
  process.exit(2);
}
const artifacts = resolve(artifactsArg ?? "artifacts");
mkdirSync(artifacts, { recursive: true });

const { home, env, remove } = privateHome("quillmoor-captures-window-");
const downloads = join(home, "Downloads");
const openedLinks = fakeBrowser(env);
const bus = await sessionBus(env);

setTimeout(() => {
  console.log("not ok - the captures window test did not finish within 270 s");
  stopDrivers();
  process.exit(1);
}, 270_000).unref();

const report = checks();
const { check } = report;
let shellWindow;
const NAME = "Window & captures";
const sheet = '[role="dialog"][aria-label="A capture of the preview"]';
const captureButton = `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Capture")`;
const listed = (folder) =>
  existsSync(folder) ? readdirSync(folder).sort() : [];
/** Polls `ready` (up to 30 s); fails with `what`. */
async function until(ready, what) {
  for (
    let start = Date.now();
    !ready();
    await new Promise((done) => setTimeout(done, 100))
  )
    if (Date.now() - start > 30_000)
      throw new Error(`timed out waiting for ${what}`);
}
const shot = (name) =>
  shellWindow
    .call("GET", "/screenshot")
    .then((png) =>
      writeFileSync(join(artifacts, name), Buffer.from(png, "base64")),
    );

try {
  shellWindow = await startWindowSession(executable, env);
  const { inPage } = shellWindow;
  await pageRendered(inPage);
  await openProjectWithPreview(shellWindow, NAME);
  await previewToolsInPlace(shellWindow);
  await waitInPage(
    { inPage },
    `${captureButton} && !${captureButton}.disabled`,
    "the Capture button",
  );

  await check(
    "Capture opens the sheet with the preview's picture",
    async () => {
      // A press before the preview's tools listen gets no picture, and the page says so; a press on
      // tools that the preview's next load makes again is lost with them: press again.
      for (let press = 1; ; press += 1) {
        await inPage(
          `const done = arguments[arguments.length - 1]; ${captureButton}.dataset.pressed = "yes"; done();`,
        );
        await clickFound(shellWindow, captureButton);
        // A press that nothing answers within half a minute on a busy machine is pressed again.
        const outcome = await waitInPage(
          { inPage },
          `document.querySelector('${sheet} img')?.complete ? "sheet"
          : document.body.textContent.includes("cannot take pictures yet") ? "no picture"
          : ${captureButton} && !${captureButton}.dataset.pressed && !${captureButton}.disabled ? "made again" : false`,
          "the capture sheet",
          30_000,
        ).catch(() => "unanswered");
        if (outcome === "sheet") break;
        if (press === 5)
          throw new Error("the preview gave no picture to five presses");
      }
      await shot("window-captures-sheet.png");
    },
  );

  await check(
    "Download saves the JPEG in the downloads folder, twice under two names",
    async () => {
      for (let round = 1; round <= 2; round += 1) {
        await clickFound(shellWindow, buttonWith("Download", sheet));
        await until(
          () =>
            listed(downloads).length === round &&
            listed(downloads).every(
              (name) => statSync(join(downloads, name)).size > 0,
            ),
          `download ${round}`,
        );
      }
      const saved = listed(downloads);
      assert.equal(saved.length, 2, JSON.stringify(saved));
      assert.match(saved[0], /^window-captures-\d{4}(-\d\d){5}( \(1\))?\.jpg$/);
      for (const name of saved) {
        const bytes = readFileSync(join(downloads, name));
        assert.deepEqual(
          [...bytes.subarray(0, 3)],
          [0xff, 0xd8, 0xff],
          `${name} is a JPEG`,
        );
      }
    },
  );

  await check(
    "Keep in Captures, then the Captures tab's caption reaches the clipboard",
    async () => {
      await clickFound(shellWindow, buttonWith("Keep in Captures", sheet));
      await waitInPage(
        { inPage },
        `${buttonWith("Kept in Captures", sheet)}`,
        "the capture kept",
      );
      await clickFound(shellWindow, buttonWith("Close", sheet));
      await clickFound(
        shellWindow,
        `[...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.includes("Captures"))`,
      );
      const caption = await waitInPage(
        { inPage },
        `document.querySelector('textarea[aria-label="Caption"]')?.value`,
        "the caption",
      );
      assert.match(caption, /^Window & captures · made with Quillmoor/);
      // The kept capture's thumbnail loads above the caption; a click aimed before it is drawn
      // would land on whatever moved into place.
      await waitInPage(
        { inPage },
        `document.querySelector('img[alt^="capture-"]') && [...document.images].every((image) => image.complete)`,
        "the captures drawn",
      );
      await clickFound(shellWindow, buttonWith("Copy the text"));
      const copied = await waitInPage(
        { inPage },
        `${buttonWith("Copied")} ? "Copied" : document.querySelector("p.text-rose-400")?.textContent`,
        "Copied",
      );
      assert.equal(copied, "Copied");
      const clipboard = execFileSync(
        "xclip",
        ["-selection", "clipboard", "-o"],
        {
          env,
          encoding: "utf8",
          timeout: 10_000,
        },
      );
      assert.equal(clipboard, caption);

      await clickFound(shellWindow, buttonWith("Post on X"));
      await until(() => openedLinks().length > 0, "the browser opened");
      assert.deepEqual(openedLinks(), [
        `https://x.com/intent/post?text=${encodeURIComponent(caption)}`,
      ]);
      await shot("window-captures-share.png");
    },
  );
} catch (error) {
  report.failures += 1;
  console.log(`not ok - captures window test\n  ${error.stack ?? error}`);
} finally {
  await shellWindow?.close();
  bus.stop();
  remove();
}
console.log(
  report.failures === 0
    ? "window_captures: all checks passed"
    : `window_captures: ${report.failures} check(s) failed`,
);
process.exit(report.failures === 0 ? 0 : 1);
