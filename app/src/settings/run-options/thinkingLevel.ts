// How long the agent's own engine reasons before each step.
import { readLocal, writeLocal } from "../store/localSetting";

export const thinkingLevels = ["off", "low", "medium", "high"] as const;
export type ThinkingLevel = (typeof thinkingLevels)[number];

const thinkingKey = "quillmoor.thinking";

export const thinkingLevel = {
  get(): ThinkingLevel {
    const stored = readLocal(thinkingKey);
    return (thinkingLevels as readonly string[]).includes(stored ?? "")
      ? (stored as ThinkingLevel)
      : "medium";
  },
  set(level: ThinkingLevel): void {
    writeLocal(thinkingKey, level);
  },
};
