// The run settings that every run start reads.
export { pluginSecretsForRun } from "./plugins/secrets";
export { fastMode, runBudget, thinkingLevel } from "./run-options";
export { systemOneStore } from "./system-one";
export { spendingSettings } from "./spending";
