// What the runs cost: in all, or for one project. A member at the top level of `api` (`api.usage(id)`).
import { escaped } from "./endpoint";
import { isPlainRecord, outside } from "./outside";
import { agentJson } from "./request";

export interface UsageRun {
  projectId: string;
  at: number | string;
  model: string;
  engine: string;
  costUsd: number;
  [member: string]: unknown;
}

export interface UsageReport {
  total: { costUsd: number; [member: string]: unknown };
  runs: UsageRun[];
  byModel?: unknown;
  cacheHitRate?: number;
  crypto?: unknown[];
}

function readUsageRun(raw: unknown): UsageRun | undefined {
  if (!isPlainRecord(raw)) return undefined;
  const run = outside(raw);
  const at = run.value("at");
  return {
    ...raw,
    projectId: run.text("projectId") ?? "",
    at: typeof at === "string" ? at : (run.number("at") ?? 0),
    model: run.text("model") ?? "",
    engine: run.text("engine") ?? "",
    costUsd: run.number("costUsd") ?? 0,
  };
}

/** The report with its totals and runs read by type; what the page does not read passes on unread. */
export function readUsageReport(raw: unknown): UsageReport {
  const report = outside(raw);
  const total = report.value("total");
  return {
    ...(isPlainRecord(raw) ? raw : {}),
    total: { ...(isPlainRecord(total) ? total : {}), costUsd: report.record("total").number("costUsd") ?? 0 },
    runs: report.list("runs", readUsageRun),
  };
}

export const usageEndpoints = {
  usage: async (projectId?: string): Promise<UsageReport> =>
    readUsageReport(
      await agentJson(projectId === undefined ? "/usage" : `/usage?projectId=${escaped(projectId)}`),
    ),
};

export const usageKeys = {
  usage: (projectId: string) => ["usage", projectId] as const,
};
