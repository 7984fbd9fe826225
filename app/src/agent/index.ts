// The agent client: one object of endpoint functions grouped by resource. Each resource's module
// holds its endpoints, its records and its query keys; screens call the endpoints through `api`.
import { agentStateEndpoints } from "./agentState";
import { agentSettingsEndpoints } from "./agentSettings";
import { assetEndpoints } from "./assets";
import { assetLibraryEndpoints } from "./assetLibrary";
import { armEndpoints } from "./arms";
import { cloudEndpoints } from "./cloud";
import { engineEndpoints } from "./engines";
import { fileEndpoints } from "./files";
import { filmEndpoints } from "./films";
import { githubEndpoints } from "./github";
import { historyEndpoints } from "./history";
import { captureEndpoints } from "./captures";
import { motionEndpoints } from "./motion";
import { paymentEndpoints } from "./payments";
import { previewEndpoints, toolEndpoints } from "./preview";
import { projectEndpoints } from "./projects";
import { publishingEndpoints } from "./publishing";
import { runEndpoints } from "./runs";
import { skillEndpoints } from "./skills";
import { uiEndpoints } from "./ui";
import { usageEndpoints } from "./usage";
import { usdEndpoints } from "./usd";
import { worldEndpoints } from "./worlds";

export const api = {
  ...agentStateEndpoints,
  ...engineEndpoints,
  ...usageEndpoints,
  ...toolEndpoints,
  projects: {
    ...projectEndpoints,
    ...fileEndpoints,
    ...historyEndpoints,
    ...armEndpoints,
    ...previewEndpoints,
  },
  captures: captureEndpoints,
  worlds: worldEndpoints,
  github: githubEndpoints,
  ...publishingEndpoints,
  runs: runEndpoints,
  cloud: cloudEndpoints,
  skills: skillEndpoints,
  assets: assetEndpoints,
  assetLibrary: assetLibraryEndpoints,
  ui: uiEndpoints,
  motion: motionEndpoints,
  usd: usdEndpoints,
  films: filmEndpoints,
  ...agentSettingsEndpoints,
  ...paymentEndpoints,
};

export {
  agentConnection,
  agentHeaders,
  agentUrl,
  isDesktopApp,
  onAgentAddress,
  setAgentConnection,
  type SidecarInfo,
} from "./connection";
export { AgentApiError, previewBudgetError, previewBudgetMessage, type AgentErrorBody } from "./errors";
export { agentBlob, agentBytesWithinBudget, agentJson, apiHooks, type ApiHooks } from "./request";
export type * from "./agentSettings";
// The memory record; a run event's recalled items keep their own, smaller record in `./runs`.
export type { MemoryItem } from "./agentSettings";
export type * from "./arms";
export type * from "./captures";
export { captureImageKey, capturesKey, coverKey } from "./captures";
export { previewKeys } from "./preview";
export type * from "./assets";
export type * from "./assetLibrary";
export { assetLibraryKeys, LIBRARY_PREVIEW_BUDGET } from "./assetLibrary";
export type * from "./cloud";
export type * from "./engines";
export type * from "./files";
export type * from "./films";
export { filmKeys } from "./films";
export type * from "./github";
export type * from "./history";
export type * from "./motion";
export type * from "./payments";
export type * from "./preview";
export type * from "./projects";
export type * from "./publishing";
export type * from "./runs";
export type * from "./skills";
export type * from "./ui";
export type * from "./usage";
export type * from "./usd";
export type * from "./toolchains";
export { readToolchainReport } from "./toolchains";
export type * from "./components";
export { readComponents } from "./components";
export type * from "./worlds";
