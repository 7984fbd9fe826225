// A test reporter that keeps each browser suite's time in build/e2e-times.json as the suites run
// (the runner's forced exit may come before a reporter's last words): the runner prints them at the
// end, longest first, so that the next change that makes the run slower shows which suite it was,
// and the next run starts the longest suites first.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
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

function keepTimes(times) {
  mkdirSync(dirname(timesFile), { recursive: true });
  writeFileSync(timesFile, `${JSON.stringify(Object.fromEntries(times), null, 1)}\n`);
}

// eslint-disable-next-line require-yield -- it writes the file and prints nothing
export default async function* suiteTimes(source) {
  const times = earlierTimes();
  // Per file: when its first event came, and what its top-level tests took together.
  const files = new Map();
  for await (const event of source) {
    const file = event.data?.file;
    if (!file) continue;
    const now = Date.now();
    const seen = files.get(file) ?? { first: now, tests: 0 };
    files.set(file, seen);
    if ((event.type !== "test:pass" && event.type !== "test:fail") || event.data.nesting !== 0) continue;
    seen.tests += event.data.details?.duration_ms ?? 0;
    times.set(file, Math.round(Math.max(now - seen.first, seen.tests)));
    keepTimes(times);
  }
}
