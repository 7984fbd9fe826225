// The usage report turned into what the section shows and saves: project names, run counts per
// model, the crypto tiles and both CSV files.
import type { CryptoUsageEntry, UsageReport, UsageRun } from "../../agent";
import { csvText } from "../exports";

/** Project names by id, from the project list. */
export type ProjectNames = ReadonlyMap<string, string>;

export const unknownModel = "unknown";

export function projectName(names: ProjectNames, projectId: string | undefined): string {
  if (projectId === undefined) return "";
  return names.get(projectId) ?? projectId;
}

/** Runs per model id; a run without a model counts under "unknown". */
export function runCounts(runs: readonly UsageRun[]): Map<string, number> {
  const counts = new Map<string, number>();
  // Indexed: tens of thousands of runs are counted once, in the section's first paint, before the
  // code is warm.
  for (let i = 0; i < runs.length; i++) {
    const model = runs[i].model === "" ? unknownModel : runs[i].model;
    counts.set(model, (counts.get(model) ?? 0) + 1);
  }
  return counts;
}

export interface CryptoTotals {
  usd: number;
  btc: number;
  usdc: number;
}

/** What model requests used; balance fillings are not spending on AI. */
export function cryptoTotals(entries: readonly CryptoUsageEntry[]): CryptoTotals {
  const totals: CryptoTotals = { usd: 0, btc: 0, usdc: 0 };
  for (let i = 0; i < entries.length; i++) {
    const entry = entries[i];
    if (entry.kind !== "inference") continue;
    totals.usd += entry.usd ?? 0;
    if (entry.asset === "BTC") totals.btc += Number(entry.amount);
    if (entry.asset === "USDC") totals.usdc += Number(entry.amount);
  }
  return totals;
}

/** The ISO time in UTC; a time no date can hold is left empty rather than failing the export. */
function isoTime(ms: number): string {
  const time = new Date(ms);
  return Number.isNaN(time.getTime()) ? "" : time.toISOString();
}

export const usageFileName = "quillmoor-usage.csv";
export const cryptoFileName = "quillmoor-crypto-usage.csv";

const usageHeader = [
  "when",
  "project",
  "engine",
  "model",
  "input tokens",
  "output tokens",
  "cache read",
  "cache write",
  "usd",
  "run",
];

export function usageCsv(report: Pick<UsageReport, "runs">, names: ProjectNames): string {
  return csvText([
    usageHeader,
    ...report.runs.map((run) => [
      isoTime(run.createdAt),
      projectName(names, run.projectId),
      run.engine,
      run.model,
      run.usage.input,
      run.usage.output,
      run.usage.cacheRead,
      run.usage.cacheWrite,
      run.usage.costUsd,
      run.runId,
    ]),
  ]);
}

const cryptoHeader = [
  "when (UTC)",
  "what",
  "provider",
  "paid to",
  "asset",
  "amount",
  "usd at the time",
  "model",
  "project",
  "run",
];

export function cryptoUsageCsv(entries: readonly CryptoUsageEntry[], names: ProjectNames): string {
  return csvText([
    cryptoHeader,
    ...entries.map((entry) => [
      entry.at,
      entry.kind,
      entry.provider,
      entry.where,
      entry.asset,
      entry.amount,
      entry.usd ?? "",
      entry.model ?? "",
      projectName(names, entry.projectId),
      entry.runId ?? "",
    ]),
  ]);
}
