export { PluginsSection } from "./PluginsSection";
export { pluginSecretsForRun } from "./secrets";
