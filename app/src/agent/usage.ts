// What the runs used and cost: in all, or for one project. A member at the top level of `api`
// (`api.usage(id)`). Every member is read by type; a wrong one counts as absent.
import { escaped } from "./endpoint";
import { isPlainRecord, numberOf, outside, ownValue, textOf, type OutsideRecord } from "./outside";
import { agentLargeJson } from "./request";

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
type Members = Readonly<Record<string, unknown>>;
const ownText = (record: Members, name: string) => textOf(ownValue(record, name));
const ownNumber = (record: Members, name: string) => numberOf(ownValue(record, name));
const ownFigure = (record: Members, name: string) => ownNumber(record, name) ?? 0;
const noMembers: Members = {};

/**
 * How many members a record has, or -1 when any it enumerates is inherited: `for…in` over a parsed
 * answer's record is cheaper than a list of its keys.
 */
function ownCount(record: Members): number {
  let members = 0;
  for (const name in record) {
    if (!Object.hasOwn(record, name)) return -1;
    members++;
  }
  return members;
}

/**
 * A run as the agent writes it: every member present and of its type, nothing more. Such a run is
 * kept as parsed rather than copied, which halves what reading a long report allocates. The report
 * is read once, before the code is warm: the members are looked at by plain access first, the
 * counting of members and the prototypes only for a run whose members all hold.
 */
function isWellFormedRun(run: Members): run is Members & UsageRun {
  const usage = run.usage;
  const projectId = run.projectId;
  return (
    typeof run.runId === "string" &&
    typeof run.engine === "string" &&
    typeof run.model === "string" &&
    Number.isFinite(run.createdAt) &&
    (projectId === undefined || typeof projectId === "string") &&
    isPlainRecord(usage) &&
    Number.isFinite(usage.input) &&
    Number.isFinite(usage.output) &&
    Number.isFinite(usage.cacheRead) &&
    Number.isFinite(usage.cacheWrite) &&
    Number.isFinite(usage.costUsd) &&
    Object.getPrototypeOf(run) === Object.prototype &&
    Object.getPrototypeOf(usage) === Object.prototype &&
    ownCount(usage) === 5 &&
    ownCount(run) === (projectId === undefined ? 5 : 6)
  );
}

function readRun(run: unknown): UsageRun | undefined {
  if (!isPlainRecord(run)) return undefined;
  if (isWellFormedRun(run)) return run;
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

const optionalEntryTexts = ["model", "projectId", "runId"] as const;

/** 1 for a text, 0 when absent, NaN (no count matches it) for anything else. */
const optionalTextCount = (value: unknown): number =>
  value === undefined ? 0 : typeof value === "string" ? 1 : NaN;

/**
 * A crypto entry as the agent writes it: every member present and of its type, the optional texts
 * absent or texts, nothing more. Kept as parsed, as a well-formed run is; its members are looked at
 * by name, as a run's are.
 */
function isWellFormedCryptoEntry(entry: Members): entry is Members & CryptoUsageEntry {
  const amount = entry.amount;
  const usd = entry.usd;
  const members =
    7 + optionalTextCount(entry.model) + optionalTextCount(entry.projectId) + optionalTextCount(entry.runId);
  return (
    typeof entry.at === "string" &&
    typeof entry.kind === "string" &&
    typeof entry.provider === "string" &&
    typeof entry.where === "string" &&
    typeof entry.asset === "string" &&
    (typeof amount === "string" || Number.isFinite(amount)) &&
    (usd === null || Number.isFinite(usd)) &&
    Object.getPrototypeOf(entry) === Object.prototype &&
    ownCount(entry) === members
  );
}

function readCryptoEntry(entry: unknown): CryptoUsageEntry | undefined {
  if (!isPlainRecord(entry)) return undefined;
  if (isWellFormedCryptoEntry(entry)) return entry;
  const at = ownText(entry, "at");
  const amount = ownNumber(entry, "amount") ?? ownText(entry, "amount");
  if (at === undefined || amount === undefined) return undefined;
  const read: CryptoUsageEntry = {
    at,
    kind: ownText(entry, "kind") ?? "",
    provider: ownText(entry, "provider") ?? "",
    where: ownText(entry, "where") ?? "",
    asset: ownText(entry, "asset") ?? "",
    amount,
    usd: ownNumber(entry, "usd") ?? null,
  };
  for (const member of optionalEntryTexts) {
    const text = ownText(entry, member);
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
      await agentLargeJson(projectId === undefined ? "/usage" : `/usage?projectId=${escaped(projectId)}`),
    ),
};

export const usageKeys = {
  all: ["usage"] as const,
  usage: (projectId: string) => ["usage", projectId] as const,
};
