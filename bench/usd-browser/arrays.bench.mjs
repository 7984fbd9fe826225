// Bytes to every array of a 1,000,000-triangle layer in 200 meshes, in headless Chromium: the USD
// module (compose, then every geometry's arrays, as the worker reads them) against three.js's USD
// loader to its meshes, on the same text layer (and its binary form when the fixture tool is
// built). Reports and exits 0 whatever the figures.
//   USD_BROWSER_RUNS (5)  USD_WASM_DIR (build/usd-wasm)
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchBrowser } from "../../app/e2e/support/browser.mjs";
import { startPageServer } from "../../app/e2e/support/pageServer.mjs";
import { writeScene } from "./scene.mjs";
import { machineNote, median, moduleBenchSite, verdict } from "../support/figures.mjs";

const root = path.resolve(import.meta.dirname, "../..");
const fixtureTool = path.join(root, "build/usd/usd-fixtures");
const wasmDir = process.env.USD_WASM_DIR ?? path.join(root, "build/usd-wasm");
const runs = Number(process.env.USD_BROWSER_RUNS ?? 5);
// 200 grids of 51 × 51 points: 2 × 50 × 50 triangles each.
const meshes = 200;
const side = 51;


const work = mkdtempSync(path.join(tmpdir(), "usd-arrays-bench-"));
let server;
let browser;
try {
  const site = moduleBenchSite(work, {
    title: "usd arrays",
    page: path.join(import.meta.dirname, "page.mjs"),
    wasmDir,
  });
  const forms = [["scene.usda", writeScene(path.join(site, "data/scene.usda"), { blocks: meshes, side })]];
  if (existsSync(fixtureTool)) {
    execFileSync(fixtureTool, [
      "crate",
      path.join(site, "data/scene.usda"),
      path.join(site, "data/scene.usdc"),
    ]);
    forms.push(["scene.usdc", forms[0][1]]);
  }

  server = await startPageServer(site);
  browser = await launchBrowser();
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  page.on("pageerror", (error) => console.error(`page error: ${error.message}`));
  await page.goto(`${server.origin}/index.html`);
  await page.waitForFunction(() => window.benchReady === true, null, { timeout: 60_000 });
  console.log(
    `usd-browser arrays: ${meshes} meshes, ${meshes * 2 * (side - 1) ** 2} triangles, ${runs} runs`,
  );
  console.log(machineNote());
  for (const [file] of forms) {
    const result = await page.evaluate(
      ([p, location, n]) => window.benchArrays(p, location, n),
      [`data/${file}`, `local:///${file}`, runs],
    );
    console.log(`\n${file}: ${(result.bytes / 1e6).toFixed(1)} MB`);
    for (const name of ["ours", "three"]) {
      const label =
        name === "ours" ? "quillmoor wasm (bytes to arrays)" : "three.js USDLoader (bytes to meshes)";
      if (result[`${name}Error`]) {
        console.log(`  ${label}: failed: ${result[`${name}Error`]}`);
        continue;
      }
      const holds = result[`${name}Holds`];
      console.log(
        `  ${label.padEnd(38)} best ${Math.min(...result[name])
          .toFixed(0)
          .padStart(6)} ms  median ${median(result[name]).toFixed(0).padStart(6)} ms` +
          `  (${holds.meshes} meshes, ${holds.triangles} triangles)`,
      );
    }
    if (!result.oursError && !result.threeError) {
      const ours = median(result.ours);
      const three = median(result.three);
      console.log(
        `  faster than three.js (median): ${verdict(ours < three)} (${(three / ours).toFixed(2)}x)`,
      );
    }
  }
} finally {
  await browser?.close();
  await server?.close();
  rmSync(work, { recursive: true, force: true });
}
