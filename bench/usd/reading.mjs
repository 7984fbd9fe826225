// Timing one layer read by the USD module's two builds, shared by the USD benchmarks.
// USD_NATIVE_DIR (build/usd) and USD_WASM_DIR (build/usd-wasm) pick the builds to measure.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";

export const root = path.resolve(import.meta.dirname, "../..");
export const tool = path.join(process.env.USD_NATIVE_DIR ?? path.join(root, "build/usd"), "usd-fixtures");
const wasmDir = process.env.USD_WASM_DIR ?? path.join(root, "build/usd-wasm");

/** The WebAssembly build, instantiated as the page's worker does. */
export async function loadWasmModule() {
  const api = await import(path.join(wasmDir, "usd_wasm.js"));
  await api.initUsdModule(await WebAssembly.compile(readFileSync(path.join(wasmDir, "usd_wasm.wasm"))));
  return api;
}

/** Milliseconds of the fastest of `runs` addLayer calls in the WebAssembly build. */
export function wasmReadMs(api, location, bytes, runs) {
  let best = Infinity;
  for (let run = 0; run < runs; run++) {
    const loader = new api.UsdLoader();
    const start = performance.now();
    loader.addLayer(location, bytes);
    best = Math.min(best, performance.now() - start);
    loader.free();
  }
  return best;
}

/**
 * Milliseconds of the fastest of `runs` reads in the native build: `whole` as the module meets a
 * file (its bytes copied in, fresh memory and its page faults), `read` the reader alone.
 */
export function nativeReadMs(file, runs) {
  const [whole, read] = execFileSync(tool, ["time", file, String(runs)])
    .toString()
    .trim()
    .split(/\s+/)
    .map(Number);
  return { whole, read };
}
