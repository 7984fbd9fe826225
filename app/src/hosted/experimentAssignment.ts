// Which experiment arm a new run belongs to. Governed by the telemetry switch; never holds a run up
// for longer than the time limit.
import { telemetryClient } from "./telemetry";
import { webApiJson, type WebApiRecord } from "./webApiRequest";

export interface ExperimentAssignment {
  experiment: string;
  arm: string;
  variant?: unknown;
  prompts?: unknown;
}

export const assignmentTimeLimitMs = 1500;

function readAssignment(answer: WebApiRecord): ExperimentAssignment | null {
  const { experiment, arm, variant, prompts } = answer;
  if (typeof experiment !== "string" || typeof arm !== "string") return null;
  return {
    experiment,
    arm,
    ...(variant !== undefined ? { variant } : {}),
    ...(prompts !== undefined ? { prompts } : {}),
  };
}

/** The run's assignment, or null when off, signed out, slow or anything else went wrong. */
export async function experimentAssignment(
  engine: string,
  template: string,
): Promise<ExperimentAssignment | null> {
  if (!telemetryClient.enabled()) return null;
  const query = new URLSearchParams({ engine });
  if (template) query.set("template", template);
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), assignmentTimeLimitMs);
  try {
    return readAssignment(
      await webApiJson(`/api/experiments/assignment?${query.toString()}`, { signal: controller.signal }),
    );
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}
