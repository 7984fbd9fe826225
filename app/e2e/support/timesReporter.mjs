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
  // Per file: what its top-level tests took together (the runner announces every file at its start,
  // so the time between a file's first and last events says nothing).
  const files = new Map();
  for await (const event of source) {
    const file = event.data?.file;
    if (!file || (event.type !== "test:pass" && event.type !== "test:fail") || event.data.nesting !== 0)
      continue;
    const tests = (files.get(file) ?? 0) + (event.data.details?.duration_ms ?? 0);
    files.set(file, tests);
    times.set(file, Math.round(tests));
    keepTimes(times);
  }
}
