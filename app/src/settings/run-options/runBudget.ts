// Hard caps of a run's cost and tokens.
import type { RunBudget } from "../../agent/runs";
import { readLocal, writeLocal } from "../store/localSetting";

const budgetKey = "quillmoor.budget";

/** A cap the agent can enforce: a finite number above 0; anything else means no cap. */
export function capOf(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : undefined;
}

/** A budget field's text as a cap: blank, negative, 0, not a number or not finite give none. */
export function capFromText(text: string): number | undefined {
  return text.trim() === "" ? undefined : capOf(Math.max(Number(text), 0));
}

function budgetOf(maxCostUsd: number | undefined, maxTokens: number | undefined): RunBudget {
  const budget: RunBudget = {};
  if (maxCostUsd !== undefined) budget.maxCostUsd = maxCostUsd;
  if (maxTokens !== undefined) budget.maxTokens = maxTokens;
  return budget;
}

export const runBudget = {
  get(): RunBudget {
    let stored: unknown;
    try {
      stored = JSON.parse(readLocal(budgetKey) ?? "{}");
    } catch {
      return {};
    }
    if (typeof stored !== "object" || stored === null) return {};
    const { maxCostUsd, maxTokens } = stored as Record<string, unknown>;
    return budgetOf(capOf(maxCostUsd), capOf(maxTokens));
  },
  set(budget: RunBudget): void {
    writeLocal(budgetKey, JSON.stringify(budgetOf(budget.maxCostUsd, budget.maxTokens)));
  },
};
