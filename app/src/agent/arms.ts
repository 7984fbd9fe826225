// Comparison arms: one prompt run by several engines or accounts side by side in a project, and
// adopting or discarding what an arm changed.
import { escaped, ordered, send } from "./endpoint";
import { readFileChange, type FileChange } from "./history";
import { listOf, outside, withTexts } from "./outside";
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
  /** Absent when the agent gave no number. */
  costUsd?: number;
  checks: boolean | null;
  changes: FileChange[];
  runId?: string;
  screenshot?: number;
}

/** An arm, member by member; none without an id to adopt or discard it by. */
export function readArm(raw: unknown): Arm | undefined {
  const arm = outside(raw);
  const id = arm.text("id");
  if (id === undefined) return undefined;
  const read: Arm = withTexts(
    {
      id,
      label: arm.text("label") ?? "",
      checks: arm.boolean("checks") ?? null,
      changes: arm.list("changes", readFileChange),
    },
    arm,
    ["engine", "state", "runId"],
  );
  const costUsd = arm.number("costUsd");
  if (costUsd !== undefined) read.costUsd = costUsd;
  const screenshot = arm.number("screenshot");
  if (screenshot !== undefined && Number.isInteger(screenshot)) read.screenshot = screenshot;
  return read;
}

export const armEndpoints = {
  fanout: (id: string, request: FanoutRequest) =>
    agentJson<FanoutAnswer>(`/projects/${escaped(id)}/fanout`, send("POST", fanoutRequestBody(request))),
  arms: async (id: string): Promise<Arm[]> =>
    listOf(await agentJson(`/projects/${escaped(id)}/arms`), readArm),
  adoptArm: async (id: string, arm: string): Promise<{ adopted: FileChange[] }> => ({
    adopted: outside(
      await agentJson(`/projects/${escaped(id)}/arms/${escaped(arm)}/adopt`, send("POST")),
    ).list("adopted", readFileChange),
  }),
  discardArm: (id: string, arm: string) =>
    agentJson<void>(`/projects/${escaped(id)}/arms/${escaped(arm)}`, send("DELETE")),
};

export const armKeys = {
  arms: (projectId: string) => ["arms", projectId] as const,
};
