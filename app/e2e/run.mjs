// Runs the browser suites (e2e/**/*.spec.mjs) with node:test, two files at a time (each file has its
// own browser, servers and folders), against the built page. Arguments narrow the run to files whose
// path contains them.
import { spawn } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const e2eDir = fileURLToPath(new URL(".", import.meta.url));
const appDir = join(e2eDir, "..");

function specFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === "support" ? [] : specFiles(path);
    return entry.name.endsWith(".spec.mjs") ? [path] : [];
  });
}

if (!existsSync(join(appDir, "dist", "index.html"))) {
  console.error("app/dist is missing: build the page first (npm run build).");
  process.exit(1);
}

const filters = process.argv.slice(2);
const files = specFiles(e2eDir)
  .filter((file) => filters.length === 0 || filters.some((filter) => file.includes(filter)))
  .sort();
if (files.length === 0) {
  console.error("no browser suites found");
  process.exit(1);
}

const child = spawn(
  process.execPath,
  // A failed test can leave its browser open; force-exit keeps that from holding the run for ever.
  [
    "--test",
    "--test-force-exit",
    "--test-concurrency=2",
    "--test-reporter=spec",
    ...files.map((file) => relative(appDir, file)),
  ],
  { cwd: appDir, stdio: "inherit" },
);
child.on("exit", (code, signal) => process.exit(signal ? 1 : (code ?? 1)));
