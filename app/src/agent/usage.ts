// What the runs cost: in all, or for one project. A member at the top level of `api` (`api.usage(id)`).
import { escaped } from "./endpoint";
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

export const usageEndpoints = {
  usage: (projectId?: string) =>
    agentJson<UsageReport>(projectId === undefined ? "/usage" : `/usage?projectId=${escaped(projectId)}`),
};

export const usageKeys = {
  usage: (projectId: string) => ["usage", projectId] as const,
};
