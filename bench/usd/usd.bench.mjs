// Reading speed of the USD module: one generated mesh layer in its text, binary and packaged
// forms, read by the WebAssembly build (as the page runs it) and by the native build.
// Prints milliseconds, megabytes a second, and ratios between the forms and the two builds.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { loadWasmModule, nativeReadMs, tool, wasmReadMs } from "./reading.mjs";

const runs = 5;
const side = Number(process.env.USD_BENCH_SIDE ?? 400); // side² points, about 2·side² triangles

function meshLayer(n) {
  const points = [];
  const indices = [];
  for (let y = 0; y < n; y++)
    for (let x = 0; x < n; x++)
      points.push(`(${x * 0.01}, ${y * 0.01}, ${Math.sin(x * y) * 0.1})`);
  for (let y = 0; y + 1 < n; y++)
    for (let x = 0; x + 1 < n; x++) {
      const i = y * n + x;
      indices.push(i, i + 1, i + n + 1, i + n);
    }
  const counts = new Array(indices.length / 4).fill(4);
  return (
    `#usda 1.0\n(\n    defaultPrim = "Grid"\n)\n\ndef Mesh "Grid"\n{\n` +
    `    int[] faceVertexCounts = [${counts.join(", ")}]\n` +
    `    int[] faceVertexIndices = [${indices.join(", ")}]\n` +
    `    point3f[] points = [${points.join(", ")}]\n}\n`
  );
}

const dir = mkdtempSync(path.join(tmpdir(), "usd-bench-"));
try {
  const files = {
    usda: path.join(dir, "grid.usda"),
    usdc: path.join(dir, "grid.usdc"),
    usdz: path.join(dir, "grid.usdz"),
  };
  writeFileSync(files.usda, meshLayer(side));
  execFileSync(tool, ["crate", files.usda, files.usdc]);
  execFileSync(tool, ["zip", files.usdz, `grid.usdc=${files.usdc}`]);

  const api = await loadWasmModule();
  const results = {};
  for (const [kind, file] of Object.entries(files)) {
    const bytes = readFileSync(file);
    const best = wasmReadMs(api, `local:///grid.${kind}`, bytes, runs);
    const native = nativeReadMs(file, runs);
    results[kind] = { bytes: bytes.length, wasm: best, native: native.whole };
    const mb = bytes.length / 1e6;
    const rate = (ms) => (mb / (ms / 1000)).toFixed(0);
    console.log(
      `usd ${kind}: ${mb.toFixed(1)} MB, wasm ${best.toFixed(1)} ms (${rate(best)} MB/s), ` +
        `native ${native.whole.toFixed(1)} ms (${rate(native.whole)} MB/s), ` +
        `native read alone ${native.read.toFixed(1)} ms (${rate(native.read)} MB/s), ` +
        `wasm/native ${(best / native.whole).toFixed(2)}`,
    );
  }
  console.log(
    `usd text/binary read time (wasm): ${(results.usda.wasm / results.usdc.wasm).toFixed(1)}x`,
  );
  console.log(
    `usd binary/text size: ${(results.usdc.bytes / results.usda.bytes).toFixed(2)}`,
  );
} finally {
  rmSync(dir, { recursive: true, force: true });
}
