// The external engines as the agent reports them, and what the screens read off a record.
import type { AiModel, Engine } from "../../agent/engines";

export type AgentEngine = Engine;

export type BadgeTone = "success" | "warning" | "todo";

export interface EngineBadge {
  tone: BadgeTone;
  text: string;
}

export const hasCheck = (engine: AgentEngine, code: string): boolean =>
  (engine.checks ?? []).some((check) => check.code === code);

const checkMessage = (engine: AgentEngine, code: string): string | undefined =>
  (engine.checks ?? []).find((check) => check.code === code)?.message;

export function engineBadge(engine: AgentEngine | undefined, prefix: string): EngineBadge {
  if (!engine) return { tone: "todo", text: "checking…" };
  if (hasCheck(engine, `${prefix}_missing`)) return { tone: "todo", text: "not installed" };
  if (hasCheck(engine, `${prefix}_auth_required`)) return { tone: "todo", text: "not signed in" };
  return {
    tone: engine.status === "warn" ? "warning" : "success",
    text: checkMessage(engine, `${prefix}_ready`) ?? "signed in",
  };
}

export const versionText = (engine: AgentEngine, prefix: string): string | undefined =>
  checkMessage(engine, `${prefix}_version`);

/** The product name alone: "Claude Code (CLI)" gives "Claude Code". */
export function cutLabel(label: string): string {
  const remark = label.indexOf(" (");
  return remark < 0 ? label : label.slice(0, remark);
}

/** The engine's models as the picker lists them. */
export const engineModels = (engine: AgentEngine | undefined): AiModel[] =>
  (engine?.models ?? []).map((model) => ({ id: model.id, name: model.label, note: model.note }));

export type PanelState = "checking" | "running" | "missing" | "signed-out" | "ready";

export function panelState(engine: AgentEngine | undefined, prefix: string): PanelState {
  if (!engine) return "checking";
  if (engine.flow?.status === "running") return "running";
  if (hasCheck(engine, `${prefix}_missing`)) return "missing";
  if (hasCheck(engine, `${prefix}_auth_required`)) return "signed-out";
  return "ready";
}

const flowNames: Record<string, string> = { install: "The install", update: "The update", login: "Sign-in" };

/** The line of a flow that ended in an error; none for a cancelled one. */
export function flowFailure(engine: AgentEngine | undefined): string | null {
  const flow = engine?.flow;
  if (flow?.status !== "error" || !flow.error || flow.error === "cancelled") return null;
  return `${flowNames[flow.kind] ?? "Sign-in"} did not finish: ${flow.error}`;
}
