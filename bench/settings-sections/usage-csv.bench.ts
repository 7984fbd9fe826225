// The usage export of 10,000 runs: `usageCsv` from the read report to the file's text (target under
// 50 ms), and the crypto export of 2,000 entries beside it. Before them, reading the agent's answer
// of those runs and entries: once, as the page does it with its code still cold, then warm.
import { performance } from "node:perf_hooks";
import type { CryptoUsageEntry, UsageRun } from "../../app/src/agent";
import { readUsageReport } from "../../app/src/agent/usage";
import { cryptoUsageCsv, usageCsv } from "../../app/src/settings/usage/usageRecords";

const runs: UsageRun[] = Array.from({ length: 10_000 }, (_, i) => ({
  runId: `run-${i}`,
  projectId: `p-${i % 40}`,
  engine: i % 2 ? "claude-code" : "pi",
  model: i % 7 ? `model-${i % 12}` : 'odd "model", with comma',
  createdAt: Date.UTC(2026, 0, 1) + i * 61_000,
  usage: {
    input: 1000 + i,
    output: 200 + i,
    cacheRead: i * 3,
    cacheWrite: i,
    costUsd: i / 997,
  },
}));
const entries: CryptoUsageEntry[] = Array.from({ length: 2_000 }, (_, i) => ({
  at: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
  kind: i % 10 ? "inference" : "top-up",
  provider: i % 2 ? "venice" : "routstr",
  where: "node.routstr.example",
  asset: i % 2 ? "USDC" : "BTC",
  amount: (i / 1e6).toFixed(8),
  usd: i % 13 ? i / 100 : null,
  runId: `run-${i}`,
  projectId: `p-${i % 40}`,
}));
const names = new Map(Array.from({ length: 40 }, (_, i) => [`p-${i}`, `Project ${i}`]));

function measure(label: string, work: () => string, target: number) {
  work(); // warm-up
  const times = Array.from({ length: 15 }, () => {
    const start = performance.now();
    work();
    return performance.now() - start;
  }).sort((a, b) => a - b);
  console.log(
    `${label}: median ${times[7].toFixed(2)} ms, worst ${times.at(-1)!.toFixed(2)} ms (target under ${target} ms)`,
  );
}

const answer = JSON.stringify({
  total: {},
  cacheHitRate: null,
  byModel: {},
  runs,
  crypto: entries,
});
const coldStart = performance.now();
readUsageReport(JSON.parse(answer));
const cold = performance.now() - coldStart;
const warm = Array.from({ length: 15 }, () => {
  const parsed: unknown = JSON.parse(answer);
  const start = performance.now();
  readUsageReport(parsed);
  return performance.now() - start;
}).sort((a, b) => a - b);
console.log(
  `reading a usage answer of 10,000 runs and 2,000 crypto entries: first ${cold.toFixed(2)} ms, then median ${warm[7]!.toFixed(2)} ms`,
);

measure("usageCsv of 10,000 runs", () => usageCsv({ runs }, names), 50);
measure("cryptoUsageCsv of 2,000 entries", () => cryptoUsageCsv(entries, names), 50);
