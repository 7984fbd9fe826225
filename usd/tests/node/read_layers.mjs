// Adds each named file to a loader of the WebAssembly build and prints what became of it, as JSON:
//   node read_layers.mjs <module folder> <file>...
// Run as a child process, so that a test can choose the stack it runs on.
import { readFile } from "node:fs/promises";
import path from "node:path";

const [buildDir, ...files] = process.argv.slice(2);
const api = await import(path.join(buildDir, "usd_wasm.js"));
await api.initUsdModule(
  await WebAssembly.compile(
    await readFile(path.join(buildDir, "usd_wasm.wasm")),
  ),
);
const results = [];
for (const file of files) {
  const loader = new api.UsdLoader();
  try {
    loader.addLayer(`local:///${path.basename(file)}`, await readFile(file));
    results.push("read");
  } catch (error) {
    results.push(error.message);
  } finally {
    loader.free();
  }
}
console.log(JSON.stringify({ results, panic: api.lastPanic() ?? null }));
