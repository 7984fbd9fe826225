// The agent client: one object of endpoint functions grouped by resource.
import { cloudEndpoints } from "./cloud";
import { engineEndpoints } from "./engines";
import {
  agentStateEndpoints,
  githubEndpoints,
  projectEndpoints,
  publishingEndpoints,
  worldEndpoints,
} from "./projects";
import { armEndpoints, runEndpoints } from "./runs";

export const api = {
  ...agentStateEndpoints,
  ...engineEndpoints,
  projects: { ...projectEndpoints, ...armEndpoints },
  worlds: worldEndpoints,
  github: githubEndpoints,
  ...publishingEndpoints,
  runs: runEndpoints,
  cloud: cloudEndpoints,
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
export { agentBlob, agentJson, apiHooks, type ApiHooks } from "./request";
export { queryKeys } from "./queryKeys";
export type * from "./projects";
export type * from "./runs";
export type { TeamProject } from "./cloud";
export type * from "./engines";
