// Projects: the list, one project, creating, removing and installing its packages again.
import { escaped, send } from "./endpoint";
import type { GitHubLink } from "./github";
import { agentJson } from "./request";

export type InstallState = "pending" | "running" | "done" | "failed";

export interface Project {
  id: string;
  name: string;
  template: string;
  install: InstallState;
  installError?: string;
  cloud?: { provider?: string; shared?: boolean };
  published?: { url: string; visibility: string };
  github?: GitHubLink;
}

export const projectEndpoints = {
  list: () => agentJson<Project[]>("/projects"),
  get: (id: string) => agentJson<Project>(`/projects/${escaped(id)}`),
  create: (name: string, template: string) =>
    agentJson<Project>("/projects", send("POST", { name, template })),
  remove: (id: string) => agentJson<void>(`/projects/${escaped(id)}`, send("DELETE")),
  reinstall: (id: string) => agentJson<void>(`/projects/${escaped(id)}/install`, send("POST")),
};

export const projectKeys = {
  projects: ["projects"] as const,
  project: (id: string) => ["project", id] as const,
};
