// What every benchmark prints: best and median of its runs, a verdict against its target, and a
// line about the machine (figures depend on what else runs).
import { mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import path from "node:path";

export function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  const median = sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  return { best: sorted[0], median, runs: sorted.length };
}

export const median = (values) => summary(values).median;

export const verdict = (met) => (met ? "met" : "MISSED");

export function machineNote() {
  const [one, five] = loadavg();
  return `machine: ${cpus().length} cores, load average ${one.toFixed(1)} (1 min) / ${five.toFixed(1)} (5 min)`;
}

const root = path.resolve(import.meta.dirname, "../..");

/**
 * A folder for a module benchmark's page in `work`: `index.html` loading `page` (linked as
 * page.mjs), the module's build folder as `wasm/`, three.js as `three/` (importable as "three")
 * and an empty `data/` for the generated files. Answers the folder.
 */
export function moduleBenchSite(work, { title, page, wasmDir }) {
  const site = path.join(work, "site");
  mkdirSync(path.join(site, "data"), { recursive: true });
  writeFileSync(
    path.join(site, "index.html"),
    `<!doctype html><meta charset="utf-8"><title>${title}</title>` +
      '<script type="importmap">{"imports":{"three":"./three/build/three.module.js"}}</script>' +
      '<script type="module" src="page.mjs"></script>\n',
  );
  symlinkSync(page, path.join(site, "page.mjs"));
  symlinkSync(path.resolve(wasmDir), path.join(site, "wasm"));
  symlinkSync(path.join(root, "app/node_modules/three"), path.join(site, "three"));
  return site;
}
