// Comparison arms: one prompt run by several engines or accounts side by side in a project, and
// adopting or discarding what an arm changed.
import { escaped, ordered, send } from "./endpoint";
import type { FileChange } from "./history";
import { agentJson } from "./request";
import type { CodeSelection, ResolvedProvider, RunBudget, RunState, SystemOneConfig } from "./runs";

export interface FanoutArmRequest {
  label: string;
  engine: string;
  provider?: ResolvedProvider;
}

export interface FanoutRequest {
  prompt: string;
  arms: FanoutArmRequest[];
  budget: RunBudget;
  selection?: CodeSelection;
  systemOne: SystemOneConfig;
  fast?: { accessToken: string };
}

export function fanoutRequestBody(request: FanoutRequest): FanoutRequest {
  return ordered(
    { ...request, arms: request.arms.map((arm) => ordered(arm, ["label", "engine", "provider"])) },
    ["prompt", "arms", "budget", "selection", "systemOne", "fast"],
  );
}

export interface FanoutAnswer {
  arms: { label: string; runId?: string; error?: string }[];
}

export interface Arm {
  id: string;
  label: string;
  engine?: string;
  state?: RunState;
  costUsd: number;
  checks: boolean | null;
  changes: FileChange[];
  runId?: string;
  screenshot?: number;
}

export const armEndpoints = {
  fanout: (id: string, request: FanoutRequest) =>
    agentJson<FanoutAnswer>(`/projects/${escaped(id)}/fanout`, send("POST", fanoutRequestBody(request))),
  arms: (id: string) => agentJson<Arm[]>(`/projects/${escaped(id)}/arms`),
  adoptArm: (id: string, arm: string) =>
    agentJson<{ adopted: FileChange[] }>(`/projects/${escaped(id)}/arms/${escaped(arm)}/adopt`, send("POST")),
  discardArm: (id: string, arm: string) =>
    agentJson<void>(`/projects/${escaped(id)}/arms/${escaped(arm)}`, send("DELETE")),
};

export const armKeys = {
  arms: (projectId: string) => ["arms", projectId] as const,
};
