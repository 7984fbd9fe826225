// What the runs used and cost: in all, or for one project. A member at the top level of `api`
// (`api.usage(id)`). Every member is read by type; a wrong one counts as absent.
import { escaped } from "./endpoint";
import { isPlainRecord, numberOf, outside, ownValue, textOf, type OutsideRecord } from "./outside";
import { agentJson } from "./request";

export interface UsageFigures {
  input: number;
  output: number;
  cacheRead: number;
  cacheWrite: number;
  costUsd: number;
}

export interface UsageRun {
  runId: string;
  projectId?: string;
  engine: string;
  model: string;
  /** Milliseconds since 1970. */
  createdAt: number;
  usage: UsageFigures;
}

export interface ModelUsage {
  /** The model id; runs without one are counted under "unknown". */
  model: string;
  input: number;
  output: number;
  cacheHitRate: number | null;
  costUsd: number;
}

export interface CryptoUsageEntry {
  at: string;
  kind: string;
  provider: string;
  where: string;
  asset: string;
  /** The coin amount as the agent gave it: a number or a decimal text. */
  amount: number | string;
  usd: number | null;
  model?: string;
  projectId?: string;
  runId?: string;
}

export interface UsageReport {
  total: { costUsd: number; input: number; output: number };
  cacheHitRate: number | null;
  /** In the agent's order. */
  byModel: ModelUsage[];
  runs: UsageRun[];
  crypto?: CryptoUsageEntry[];
}

const figure = (record: OutsideRecord, name: string) => record.number(name) ?? 0;

function rate(record: OutsideRecord): number | null {
  return record.number("cacheHitRate") ?? null;
}

// A report holds a run for every run ever made, tens of thousands of them: each is read through plain
// member look-ups rather than an `outside` reader per record, which cost most of the section's first paint.
const ownText = (record: Readonly<Record<string, unknown>>, name: string) => textOf(ownValue(record, name));
const ownFigure = (record: Readonly<Record<string, unknown>>, name: string) =>
  numberOf(ownValue(record, name)) ?? 0;
const noMembers: Readonly<Record<string, unknown>> = {};

function readRun(run: unknown): UsageRun | undefined {
  if (!isPlainRecord(run)) return undefined;
  const found = ownValue(run, "usage");
  const usage = isPlainRecord(found) ? found : noMembers;
  const projectId = ownText(run, "projectId");
  return {
    runId: ownText(run, "runId") ?? "",
    ...(projectId === undefined ? {} : { projectId }),
    engine: ownText(run, "engine") ?? "",
    model: ownText(run, "model") ?? "",
    createdAt: ownFigure(run, "createdAt"),
    usage: {
      input: ownFigure(usage, "input"),
      output: ownFigure(usage, "output"),
      cacheRead: ownFigure(usage, "cacheRead"),
      cacheWrite: ownFigure(usage, "cacheWrite"),
      costUsd: ownFigure(usage, "costUsd"),
    },
  };
}

function readByModel(value: unknown): ModelUsage[] {
  if (!isPlainRecord(value)) return [];
  return Object.keys(value)
    .filter((model) => isPlainRecord(value[model]))
    .map((model) => {
      const entry = outside(value[model]);
      return {
        model,
        input: figure(entry, "input"),
        output: figure(entry, "output"),
        cacheHitRate: rate(entry),
        costUsd: figure(entry, "costUsd"),
      };
    });
}

function readCryptoEntry(raw: unknown): CryptoUsageEntry | undefined {
  const entry = outside(raw);
  const at = entry.text("at");
  const amount = entry.number("amount") ?? entry.text("amount");
  if (at === undefined || amount === undefined) return undefined;
  const read: CryptoUsageEntry = {
    at,
    kind: entry.text("kind") ?? "",
    provider: entry.text("provider") ?? "",
    where: entry.text("where") ?? "",
    asset: entry.text("asset") ?? "",
    amount,
    usd: entry.number("usd") ?? null,
  };
  for (const member of ["model", "projectId", "runId"] as const) {
    const text = entry.text(member);
    if (text !== undefined) read[member] = text;
  }
  return read;
}

/** The report read member by member; what the page does not read is left behind. */
export function readUsageReport(raw: unknown): UsageReport {
  const report = outside(raw);
  const total = report.record("total");
  const read: UsageReport = {
    total: {
      costUsd: figure(total, "costUsd"),
      input: figure(total, "input"),
      output: figure(total, "output"),
    },
    cacheHitRate: rate(report),
    byModel: readByModel(report.value("byModel")),
    runs: report.list("runs", readRun),
  };
  if (Array.isArray(report.value("crypto"))) read.crypto = report.list("crypto", readCryptoEntry);
  return read;
}

export const usageEndpoints = {
  usage: async (projectId?: string): Promise<UsageReport> =>
    readUsageReport(
      await agentJson(projectId === undefined ? "/usage" : `/usage?projectId=${escaped(projectId)}`),
    ),
};

export const usageKeys = {
  all: ["usage"] as const,
  usage: (projectId: string) => ["usage", projectId] as const,
};
