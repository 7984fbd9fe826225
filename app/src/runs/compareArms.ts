// What the comparison view computes from the engine list, a launch's answer and an arm record.
import type { Arm, FanoutAnswer } from "../agent/arms";
import type { Engine } from "../agent/engines";
import { isTerminalState } from "../agent/runs";
import { countText } from "./changeText";

export interface ArmChoice {
  key: string;
  label: string;
  /** The choice's own engine; none for the current engine, which the settings decide. */
  engine?: string;
}

export const currentEngineKey = "control|";

/** The current engine first, then every engine of the agent's list that is not failing. */
export function armChoices(engines: readonly Engine[]): ArmChoice[] {
  return [
    { key: currentEngineKey, label: "current engine" },
    ...engines
      .filter((engine) => engine.status !== "fail")
      .map((engine) => ({ key: `|${engine.id}`, label: `engine: ${engine.id}`, engine: engine.id })),
  ];
}

/** "launched <n> arm(s)", followed by the arms the agent did not start and why. */
export function launchNote(answer: FanoutAnswer): string {
  const started = answer.arms.filter((arm) => arm.runId).length;
  const refused = answer.arms.filter((arm) => arm.error).map((arm) => `${arm.label}: ${arm.error}`);
  return `launched ${started} arm(s)${refused.length > 0 ? ` — ${refused.join("; ")}` : ""}`;
}

export const armDone = (arm: Arm): boolean => isTerminalState(arm.state);

/** "<state> · $<cost> · checks <mark> · <n> files changed". */
export function armLine(arm: Arm): string {
  const checks = arm.checks === null ? "—" : arm.checks ? "✓" : "✗";
  return [
    arm.state || "no run",
    arm.costUsd === undefined ? "$—" : `$${arm.costUsd.toFixed(3)}`,
    `checks ${checks}`,
    `${countText(arm.changes.length, "file")} changed`,
  ].join(" · ");
}

export type ArmFrame = "passed" | "failed" | "neutral";

export function armFrame(arm: Arm): ArmFrame {
  if (arm.checks === true) return "passed";
  if (arm.checks === false || arm.state === "failed") return "failed";
  return "neutral";
}

/** Polling speeds up while any arm's run works. */
export function armsPollMs(arms: readonly Arm[] | undefined): number {
  return arms?.some((arm) => arm.state && !armDone(arm)) ? 2000 : 8000;
}
