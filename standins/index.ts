// The stand-ins' in-process entry points.
export { startAgent, type AgentOptions, type RunningAgent } from "./agent/index.ts";
export { startHosted, type HostedOptions, type RunningHosted } from "./hosted/index.ts";
export { startHub, commitOf, type HubOptions, type HubFault, type RunningHub } from "./hub/index.ts";
