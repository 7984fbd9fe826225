// Team projects that run as cloud agents.
import { escaped, send } from "./endpoint";
import { agentJson } from "./request";

export interface TeamProject {
  ref: string;
  name: string;
  state: string;
  open: boolean;
}

export const cloudEndpoints = {
  team: (credentials: object) =>
    agentJson<{ projects: TeamProject[] }>("/cloud/team", send("POST", { credentials })),
  join: (ref: string, credentials: object) =>
    agentJson<{ projectId: string }>(`/cloud/team/${escaped(ref)}/join`, send("POST", { credentials })),
};

export const cloudKeys = {
  teamProjects: ["team-projects"] as const,
};
