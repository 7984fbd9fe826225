// Downloads in the real window: a file the page saves lands in the downloads folder of the user's
// home, and saving the same name again keeps the first file and takes the next free name.
//   node download_window.test.mjs <path of the quillmoor executable> <artifacts folder>
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { Buffer } from "node:buffer";
import assert from "node:assert/strict";

import {
  checks,
  gateGone,
  painted,
  privateHome,
  sessionBus,
  startWindowSession,
  stopDrivers,
  waitForFiles,
  pageRendered,
} from "./webdriver.mjs";

const [executable, artifactsArg] = process.argv.slice(2);
if (!executable || !existsSync(executable)) {
  console.error("usage: node download_window.test.mjs <quillmoor executable> <artifacts folder>");
  process.exit(2);
}
const artifacts = resolve(artifactsArg ?? "artifacts");
mkdirSync(artifacts, { recursive: true });

const { home, env, remove } = privateHome("quillmoor-download-window-");
const downloads = join(home, "Downloads");
const bus = await sessionBus(env);

setTimeout(() => {
  console.log("not ok - the download window test did not finish within 120 s");
  stopDrivers();
  process.exit(1);
}, 120_000).unref();

const report = checks();
const { check } = report;
let shellWindow;

// Saves `text` as `name` the way the page does (a download link on an object URL, released 2 s
// later); the file's arrival is what the checks wait for.
const save = (name, text) =>
  shellWindow.inPage(
    `const done = arguments[arguments.length - 1];
    const url = URL.createObjectURL(new Blob([arguments[1]], { type: "video/mp4" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = arguments[0];
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 2000);
    done(true);`,
    name,
    text,
  );

try {
  shellWindow = await startWindowSession(executable, env);
  await pageRendered(shellWindow.inPage);

  await check("a second download of one name is saved beside the first", async () => {
    await save("intro.mp4", "first take");
    await waitForFiles(downloads, ["intro.mp4"]);
    await save("intro.mp4", "second take");
    const present = await waitForFiles(downloads, ["intro.mp4", "intro (1).mp4"]);
    assert.deepEqual(present, ["intro (1).mp4", "intro.mp4"]);
    assert.equal(readFileSync(join(downloads, "intro.mp4"), "utf8"), "first take");
    assert.equal(readFileSync(join(downloads, "intro (1).mp4"), "utf8"), "second take");
  });

  await check("a file already in the folder is kept; the name steps past it", async () => {
    writeFileSync(join(downloads, "cut.usda"), "mine");
    await save("cut.usda", "#usda 1.0\n");
    await waitForFiles(downloads, ["cut (1).usda"]);
    assert.equal(readFileSync(join(downloads, "cut.usda"), "utf8"), "mine");
    assert.equal(readFileSync(join(downloads, "cut (1).usda"), "utf8"), "#usda 1.0\n");
  });

  await check("a suggested name cannot leave the downloads folder", async () => {
    await save("../escape.txt", "stay");
    const present = await waitForFiles(downloads, ["escape.txt"]);
    assert.ok(present.includes("escape.txt"));
    assert.equal(existsSync(join(home, "escape.txt")), false);
  });

  await painted(shellWindow, gateGone, "the page past its launch gate");
  writeFileSync(
    join(artifacts, "window-download.png"),
    Buffer.from(await shellWindow.call("GET", "/screenshot"), "base64"),
  );
} catch (error) {
  report.failures += 1;
  console.log(`not ok - download window test\n  ${error.stack ?? error}`);
} finally {
  await shellWindow?.close();
  bus.stop();
  remove();
}
console.log(
  report.failures === 0
    ? "window_download: all checks passed"
    : `window_download: ${report.failures} check(s) failed`,
);
process.exit(report.failures === 0 ? 0 : 1);
