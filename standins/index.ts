// The stand-ins' in-process entry points.
export { startAgent, type AgentOptions, type RunningAgent } from "./agent/index.ts";
export { startHosted, type HostedOptions, type RunningHosted } from "./hosted/index.ts";
export { sampleTemplateCards } from "./hosted/catalog-fixtures.ts";
