// Error-report scrubbing and sending, in page time. Targets: scrubText under 1 ms on 4,096-character
// hostile texts, growing linearly with length (each doubling of the length about doubles the time);
// building and sending 30 reports with 20-line stacks under 5 ms. The sends go to a fetch that
// answers at once, so only the page's own work is timed.
import { performance } from "node:perf_hooks";
import { cpus, loadavg } from "node:os";
import { buildErrorReport } from "../../app/src/hosted/errorReport";
import { createReportSender } from "../../app/src/hosted/errorReporter";
import { scrubText } from "../../app/src/hosted/scrub";

const scrubTargetMs = 1;
const sendTargetMs = 5;
const lengths = [512, 1024, 2048, 4096];

// A browser's fetch only queues the request on the page's thread; so does this one.
let sent = 0;
const answered = Promise.resolve(new Response(null, { status: 204 }));
globalThis.fetch = (() => {
  sent += 1;
  return answered;
}) as typeof fetch;

/** Texts built to make careless patterns backtrack: each is `length` characters long. */
const hostile: Record<string, (length: number) => string> = {
  "long mixed run": (length) => "aB3-_.".repeat(length).slice(0, length),
  "repeated Error: prefixes": (length) => "Error: ".repeat(length).slice(0, length),
  "many quotes": (length) => `"a' \`b" 5`.repeat(length).slice(0, length),
  "addresses without domains": (length) => "a.b+c@d-".repeat(length).slice(0, length),
  "key prefixes": (length) => "sk.ghp-xoxb_".repeat(length).slice(0, length),
  "home folders": (length) => "/home/a/Users/b\\".repeat(length).slice(0, length),
  statuses: (length) => "HTTP 500 a Error: 429 ".repeat(length).slice(0, length),
};

/**
 * The best round's milliseconds per call, over `rounds` rounds of `calls` calls: on a shared machine
 * the best round is the one least disturbed by other work.
 */
function time(work: () => void, rounds = 15, calls = 20): number {
  for (let warm = 0; warm < calls * 3; warm += 1) work();
  const samples: number[] = [];
  for (let round = 0; round < rounds; round += 1) {
    const started = performance.now();
    for (let call = 0; call < calls; call += 1) work();
    samples.push((performance.now() - started) / calls);
  }
  return Math.min(...samples);
}

console.log(`node ${process.version}, ${cpus().length} cores, load ${loadavg()[0].toFixed(2)}`);
console.log("scrubText, ms per call by length, and the 4096/2048 ratio (linear ≈ 2):");
let scrubFailed = false;
for (const [kind, make] of Object.entries(hostile)) {
  const times = lengths.map((length) => {
    const text = make(length);
    return time(() => scrubText(text));
  });
  const ratio = times[3] / times[2];
  const ok = times[3] < scrubTargetMs && ratio < 3;
  scrubFailed ||= !ok;
  console.log(
    `  ${kind.padEnd(26)} ${times.map((ms) => ms.toFixed(4)).join("  ")}  ratio ${ratio.toFixed(2)}  ${ok ? "ok" : "MISSED"}`,
  );
}

function stackOf(index: number): string {
  const frames = Array.from(
    { length: 20 },
    (_, frame) => `    at step${frame} (/home/bench/app/src/module${index}.ts:${frame + 1}:${index + 3})`,
  );
  return [`Error: report ${index} failed for bench@quillmoor.example`, ...frames].join("\n");
}

const errors = Array.from({ length: 30 }, (_, index) => {
  const error = new Error(`report ${"x".repeat(index)} failed for bench@quillmoor.example`);
  error.stack = stackOf(index);
  return error;
});

const reports = errors.map((error) => buildErrorReport(error, "app", "bench"));
const buildMs = time(() => errors.forEach((error) => buildErrorReport(error, "app", "bench")), 15, 4);
const sendOnlyMs = time(
  () => {
    const send = createReportSender();
    for (const report of reports) send([report]);
  },
  15,
  4,
);
const sendMs = time(
  () => {
    const send = createReportSender();
    for (const error of errors) send([buildErrorReport(error, "app", "bench")]);
  },
  15,
  4,
);
const sendsPerRound = sent;
console.log(`  building 30: ${buildMs.toFixed(3)} ms; sending 30 built: ${sendOnlyMs.toFixed(3)} ms`);
console.log(
  `30 reports with 20-line stacks built and sent: ${sendMs.toFixed(3)} ms (target ${sendTargetMs} ms) ${
    sendMs < sendTargetMs ? "ok" : "MISSED"
  }; ${sendsPerRound > 0 ? "batches sent" : "NOTHING SENT"}`,
);
if (scrubFailed || sendMs >= sendTargetMs || sendsPerRound === 0) process.exitCode = 1;
