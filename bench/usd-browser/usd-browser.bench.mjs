// Reading speed of the USD module in headless Chromium, next to three.js's own USD parsers on the
// same files: a generated text scene (.usda) and its binary form (.usdc, made by the module's
// fixture writer and scaled to about 100 MB). Each read is timed inside the page; prints best and
// median in MB/s per reader and the ratio ours/three.js. Reports and exits 0 whatever the figures.
//   USD_BROWSER_TEXT_MB (64)  USD_BROWSER_BINARY_MB (100)  USD_BROWSER_RUNS (5)
//   USD_WASM_DIR (build/usd-wasm): the module build to measure
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchBrowser } from "../../app/e2e/support/browser.mjs";
import { startPageServer } from "../../app/e2e/support/pageServer.mjs";
import { writeScene } from "./scene.mjs";
import { machineNote, median, moduleBenchSite, verdict } from "../support/figures.mjs";

const root = path.resolve(import.meta.dirname, "../..");
const fixtureTool = path.join(root, "build/usd/usd-fixtures");
const wasmDir = process.env.USD_WASM_DIR ?? path.join(root, "build/usd-wasm");
const textBytes = Number(process.env.USD_BROWSER_TEXT_MB ?? 64) * 1e6;
const binaryBytes = Number(process.env.USD_BROWSER_BINARY_MB ?? 100) * 1e6;
const runs = Number(process.env.USD_BROWSER_RUNS ?? 5);
const textTarget = 30; // MB/s
const binaryTarget = { bytes: 100e6, ms: 2000 };

/** The binary form of a generated scene of `blocks` blocks, through a text file in `work`. */
function writeBinaryScene(work, file, blocks) {
  const source = path.join(work, "binary-source.usda");
  const scene = writeScene(source, { blocks });
  execFileSync(fixtureTool, ["crate", source, file]);
  rmSync(source);
  return { ...scene, bytes: statSync(file).size };
}

/** Blocks for a binary scene of about `bytes`: two small probes give the size of one block. */
function binaryBlocksFor(work, bytes) {
  const probe = path.join(work, "probe.usdc");
  const small = writeBinaryScene(work, probe, 8);
  const large = writeBinaryScene(work, probe, 16);
  rmSync(probe);
  const perBlock = (large.bytes - small.bytes) / 8;
  return Math.max(1, Math.ceil(8 + (bytes - small.bytes) / perBlock));
}

const mbPerSecond = (bytes, ms) => bytes / 1e6 / (ms / 1000);
const fixed = (v, digits = 1) => v.toFixed(digits);

function summarize(name, bytes, times) {
  const best = Math.min(...times);
  const mid = median(times);
  console.log(
    `  ${name.padEnd(22)} best ${fixed(best).padStart(8)} ms (${fixed(mbPerSecond(bytes, best)).padStart(6)} MB/s)` +
      `   median ${fixed(mid).padStart(8)} ms (${fixed(mbPerSecond(bytes, mid)).padStart(6)} MB/s)`,
  );
  return { best, median: mid };
}

/** Prints one reader's times; answers its best and median, or undefined when it failed. */
function readerLine(name, bytes, times, error) {
  if (error) {
    console.log(`  ${name}: failed: ${error}`);
    return undefined;
  }
  return summarize(name, bytes, times);
}

function report(label, scene, result, readers) {
  const { bytes } = result;
  console.log(
    `\n${label}: ${fixed(bytes / 1e6)} MB, ${scene.meshes} meshes, ${scene.vertices} points, ${runs} runs`,
  );
  const ours = readerLine(readers.ours, bytes, result.ours, result.oursError);
  const three = readerLine(readers.three, bytes, result.three, result.threeError);
  if (result.threeHolds) {
    const { meshes, pointValues } = result.threeHolds;
    const complete = meshes === scene.meshes && pointValues === scene.vertices * 3;
    console.log(
      `  three.js result: ${meshes}/${scene.meshes} meshes, ${pointValues}/${scene.vertices * 3} point values` +
        (complete ? "" : " (incomplete)"),
    );
  }
  if (ours && three) {
    console.log(
      `  ours/three.js speed: best ${fixed(three.best / ours.best, 2)}x, median ${fixed(three.median / ours.median, 2)}x`,
    );
  }
  return ours;
}


const work = mkdtempSync(path.join(tmpdir(), "usd-browser-bench-"));
let server;
let browser;
try {
  // The page's folder: the benchmark page, the module, three.js and the generated layers.
  const site = moduleBenchSite(work, {
    title: "usd reading",
    page: path.join(import.meta.dirname, "page.mjs"),
    wasmDir,
  });

  const text = writeScene(path.join(site, "data/scene.usda"), {
    bytes: textBytes,
  });
  const binary = writeBinaryScene(
    work,
    path.join(site, "data/scene.usdc"),
    binaryBlocksFor(work, binaryBytes),
  );

  server = await startPageServer(site);
  browser = await launchBrowser();
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  page.on("pageerror", (error) => console.error(`page error: ${error.message}`));
  await page.goto(`${server.origin}/index.html`);
  await page.waitForFunction(() => window.benchReady === true, null, {
    timeout: 60_000,
  });
  const agent = await page.evaluate(() => navigator.userAgent);
  console.log(`usd-browser: ${agent.match(/HeadlessChrome\/\S+/)?.[0] ?? agent}`);
  console.log(machineNote());

  const read = (file, form) =>
    page.evaluate(([p, f, n]) => window.benchRead(p, f, n), [`data/${file}`, form, runs]);

  const textResult = await read("scene.usda", "usda");
  const oursText = report("text (.usda)", text, textResult, {
    ours: "quillmoor wasm",
    three: "three.js USDAParser",
  });
  const binaryResult = await read("scene.usdc", "usdc");
  const oursBinary = report("binary (.usdc)", binary, binaryResult, {
    ours: "quillmoor wasm",
    three: "three.js USDCParser",
  });

  console.log("\ntargets");
  if (oursText) {
    console.log(
      `  text >= ${textTarget} MB/s: best ${verdict(mbPerSecond(textResult.bytes, oursText.best) >= textTarget)}, ` +
        `median ${verdict(mbPerSecond(textResult.bytes, oursText.median) >= textTarget)}`,
    );
  }
  if (oursBinary) {
    const scaled = (ms) => (ms * binaryTarget.bytes) / binaryResult.bytes;
    console.log(
      `  binary 100 MB < 2 s: best ${fixed(scaled(oursBinary.best) / 1000, 2)} s ${verdict(scaled(oursBinary.best) < binaryTarget.ms)}, ` +
        `median ${fixed(scaled(oursBinary.median) / 1000, 2)} s ${verdict(scaled(oursBinary.median) < binaryTarget.ms)}`,
    );
  }
  for (const [form, result] of [
    ["text", textResult],
    ["binary", binaryResult],
  ]) {
    if (result.oursError || result.threeError) continue;
    const faster = median(result.ours) < median(result.three);
    console.log(`  faster than three.js on ${form} (median): ${verdict(faster)}`);
  }
} finally {
  await browser?.close();
  await server?.close();
  rmSync(work, { recursive: true, force: true });
}
