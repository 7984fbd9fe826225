// Runs the browser suites (e2e/**/*.spec.mjs) with node:test against the built page, a file for every
// two cores at a time, at least 2 and at most 4 (each file has its own browser, servers and folders;
// the other suites of the run share the machine, and more files at once put timed steps past their
// waits).
// Arguments narrow the run to files whose path contains them; QUILLMOOR_E2E_CONCURRENCY sets how many
// files run at once.
import { spawn } from "node:child_process";
import { existsSync, readdirSync, statSync } from "node:fs";
import { availableParallelism } from "node:os";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { buildHostedPage } from "./support/hosted.mjs";
import { earlierTimes, timesFile } from "./support/timesReporter.mjs";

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
const files = specFiles(e2eDir).filter(
  (file) => filters.length === 0 || filters.some((filter) => file.includes(filter)),
);
// The longest suites start first, so that none of them finishes alone at the end: by their times
// in an earlier run when it timed them all, else by their length.
const earlier = earlierTimes();
const expected = files.every((file) => earlier.has(file))
  ? (file) => earlier.get(file)
  : (file) => statSync(file).size;
files.sort((a, b) => expected(b) - expected(a) || a.localeCompare(b));
if (files.length === 0) {
  console.error("no browser suites found");
  process.exit(1);
}

// The page that signs in against the hosted stand-in, built once here rather than by each suite that
// serves it (two suites building it at once would write over each other).
await buildHostedPage();

const concurrency =
  Number(process.env.QUILLMOOR_E2E_CONCURRENCY) ||
  Math.min(4, Math.max(2, Math.floor(availableParallelism() / 2)));

const child = spawn(
  process.execPath,
  // A failed test can leave its browser open; force-exit keeps that from holding the run for ever.
  [
    "--test",
    "--test-force-exit",
    `--test-concurrency=${concurrency}`,
    "--test-reporter=spec",
    "--test-reporter-destination=stdout",
    "--test-reporter=./e2e/support/timesReporter.mjs",
    "--test-reporter-destination=/dev/null",
    ...files.map((file) => relative(appDir, file)),
  ],
  { cwd: appDir, stdio: "inherit" },
);
const clock = (ms) => {
  const seconds = Math.round(ms / 1000);
  return `${Math.floor(seconds / 60)}m${String(seconds % 60).padStart(2, "0")}s`;
};

/** Each suite's time in this run, longest first, as the reporter kept them. */
function printSuiteTimes() {
  const times = earlierTimes();
  const rows = files.filter((file) => times.has(file)).map((file) => [file, times.get(file)]);
  if (rows.length === 0) return;
  rows.sort((a, b) => b[1] - a[1]);
  console.log(`\nbrowser suite times (longest first; kept in ${relative(appDir, timesFile)}):`);
  for (const [file, ms] of rows) console.log(`  ${clock(ms).padStart(8)}  ${relative(appDir, file)}`);
}

child.on("exit", (code, signal) => {
  printSuiteTimes();
  process.exit(signal ? 1 : (code ?? 1));
});
