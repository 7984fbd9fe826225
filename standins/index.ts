// The stand-ins' in-process entry points.
export { startAgent, type AgentOptions, type RunningAgent } from "./agent/index.ts";
export {
  DEV_PUBLISHABLE_KEY,
  startHosted,
  type HostedOptions,
  type RecordedRequest,
  type RunningHosted,
} from "./hosted/index.ts";
export { sampleTemplateCards } from "./hosted/catalog-fixtures.ts";
export { startHub, commitOf, type HubOptions, type HubFault, type RunningHub } from "./hub/index.ts";
export { encodePng, pngHeaderOnly, zipArchive } from "./lib/binaryFiles.ts";
export { startMcpHttp, mcpStdioCommand, type McpHttpOptions, type RunningMcpHttp } from "./mcp/index.ts";
export {
  adbDevice,
  startDevices,
  type AdbDevice,
  type AdbState,
  type AppleTeam,
  type DevicesOptions,
  type IPhone,
  type RunningDevices,
} from "./devices/index.ts";
export {
  startCodeHost,
  type CodeHostOptions,
  type CodeHostSettings,
  type RunningCodeHost,
} from "./codehost/index.ts";
