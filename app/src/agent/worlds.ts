// A project's worlds: the Gaussian-splat scenes it holds, adding and removing them.
import { escaped, send } from "./endpoint";
import { agentJson } from "./request";

export interface ProjectWorld {
  name: string;
  prompt?: string;
  own: boolean;
  bytes: number;
  collider: boolean;
}

export interface WorldList {
  worlds: ProjectWorld[];
  maxBytes: number;
  types: string[];
}

export const worldEndpoints = {
  list: (id: string) => agentJson<WorldList>(`/projects/${escaped(id)}/worlds`),
  add: (id: string, world: { file: string; yUp: boolean }) =>
    agentJson<void>(`/projects/${escaped(id)}/worlds`, send("POST", world)),
  remove: (id: string, name: string) =>
    agentJson<void>(`/projects/${escaped(id)}/worlds/${escaped(name)}`, send("DELETE")),
};

export const worldKeys = {
  worlds: (projectId: string) => ["worlds", projectId] as const,
};
