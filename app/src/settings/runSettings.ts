// The run settings that every run start reads. The agent's spending is not kept yet: runs go out
// without it.
export { pluginSecretsForRun } from "./plugins/secrets";
export { fastMode, runBudget, thinkingLevel } from "./run-options";
export { systemOneStore } from "./system-one";

export const spendingSettings = {
  forRun: async (): Promise<Record<string, unknown> | undefined> => undefined,
};
