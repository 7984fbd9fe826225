// A test reporter that prints each browser suite's time at the end, longest first, so that the next
// change that makes the run slower shows which suite it was. It also keeps the times in
// build/e2e-times.json, from which the next run starts the longest suites first.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, relative } from "node:path";
import { fileURLToPath } from "node:url";

export const timesFile = fileURLToPath(new URL("../../../build/e2e-times.json", import.meta.url));

/** The suites' times (milliseconds by file path) of earlier runs; none when there were none. */
export function earlierTimes() {
  try {
    return new Map(Object.entries(JSON.parse(readFileSync(timesFile, "utf8"))));
  } catch {
    return new Map();
  }
}

function keepTimes(rows) {
  const times = Object.fromEntries(earlierTimes());
  for (const [file, ms] of rows) times[file] = Math.round(ms);
  mkdirSync(dirname(timesFile), { recursive: true });
  writeFileSync(timesFile, `${JSON.stringify(times, null, 1)}\n`);
}

const clock = (ms) => {
  const seconds = Math.round(ms / 1000);
  return `${Math.floor(seconds / 60)}m${String(seconds % 60).padStart(2, "0")}s`;
};

export default async function* suiteTimes(source) {
  // Per file: when its first event came and its last, and what its top-level tests took together.
  const files = new Map();
  for await (const event of source) {
    const file = event.data?.file;
    if (!file) continue;
    const now = Date.now();
    const times = files.get(file) ?? { first: now, last: now, tests: 0 };
    times.last = now;
    if ((event.type === "test:pass" || event.type === "test:fail") && event.data.nesting === 0)
      times.tests += event.data.details?.duration_ms ?? 0;
    files.set(file, times);
  }
  const rows = [...files].map(([file, { first, last, tests }]) => [file, Math.max(last - first, tests)]);
  if (rows.length === 0) return;
  keepTimes(rows);
  rows.sort((a, b) => b[1] - a[1]);
  yield "\nbrowser suite times (longest first):\n";
  for (const [file, ms] of rows) yield `  ${clock(ms).padStart(8)}  ${relative(process.cwd(), file)}\n`;
}
