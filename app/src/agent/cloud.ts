// Team projects that run as cloud agents.
import { escaped, send } from "./endpoint";
import { outside } from "./outside";
import { agentJson } from "./request";

export interface TeamProject {
  ref: string;
  name: string;
  state: string;
  open: boolean;
}

function readTeamProject(raw: unknown): TeamProject | undefined {
  const project = outside(raw);
  const ref = project.text("ref");
  if (ref === undefined) return undefined;
  return {
    ref,
    name: project.text("name") ?? "",
    state: project.text("state") ?? "",
    open: project.boolean("open") ?? false,
  };
}

export const cloudEndpoints = {
  team: async (credentials: object): Promise<{ projects: TeamProject[] }> => ({
    projects: outside(await agentJson("/cloud/team", send("POST", { credentials }))).list(
      "projects",
      readTeamProject,
    ),
  }),
  join: (ref: string, credentials: object) =>
    agentJson<{ projectId: string }>(`/cloud/team/${escaped(ref)}/join`, send("POST", { credentials })),
};

export const cloudKeys = {
  teamProjects: ["team-projects"] as const,
};
