// The run settings that every run start reads. Until the settings screen stores them, runs go out
// without a cap, at the default thinking level, with the fast judge assisting and no extras.
import type { RunBudget, SystemOneConfig } from "../agent/runs";

function readJson(key: string): unknown {
  try {
    const text = localStorage.getItem(key);
    return text == null ? undefined : JSON.parse(text);
  } catch {
    return undefined;
  }
}

export const runBudget = {
  get(): RunBudget {
    const stored = readJson("quillmoor.budget");
    if (!stored || typeof stored !== "object") return {};
    const { maxCostUsd, maxTokens } = stored as RunBudget;
    const budget: RunBudget = {};
    if (typeof maxCostUsd === "number") budget.maxCostUsd = maxCostUsd;
    if (typeof maxTokens === "number") budget.maxTokens = maxTokens;
    return budget;
  },
};

const thinkingLevels = ["off", "low", "medium", "high"];

export const thinkingLevel = {
  get(): string {
    let stored: string | null = null;
    try {
      stored = localStorage.getItem("quillmoor.thinking");
    } catch {
      // Unreadable storage counts as nothing stored.
    }
    return stored && thinkingLevels.includes(stored) ? stored : "medium";
  },
};

export const systemOneStore = {
  resolve: async (): Promise<SystemOneConfig> => ({ mode: "assist", providers: [] }),
};

export const fastMode = {
  forRun: async (): Promise<{ accessToken: string } | undefined> => undefined,
};

export const spendingSettings = {
  forRun: async (): Promise<Record<string, unknown> | undefined> => undefined,
};

export async function pluginSecretsForRun(): Promise<Record<string, Record<string, string>> | undefined> {
  return undefined;
}
