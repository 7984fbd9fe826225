// The run settings that every run start reads. The agent's spending and the plug-in secrets are
// not kept yet: runs go out without them.
export { fastMode, runBudget, thinkingLevel } from "./run-options";
export { systemOneStore } from "./system-one";

export const spendingSettings = {
  forRun: async (): Promise<Record<string, unknown> | undefined> => undefined,
};

export async function pluginSecretsForRun(): Promise<Record<string, Record<string, string>> | undefined> {
  return undefined;
}
