// Projects: the list, one project, creating, removing and installing its packages again. Answers
// are read member by member, so one malformed project never hides the others.
import { readCloudState, type CloudState } from "./cloud";
import { escaped, send } from "./endpoint";
import type { GitHubLink } from "./github";
import { listOf, outside, type OutsideRecord } from "./outside";
import { agentJson } from "./request";

export type InstallState = "pending" | "running" | "done" | "failed";

const installStates: readonly InstallState[] = ["pending", "running", "done", "failed"];

export interface Project {
  id: string;
  name: string;
  template: string;
  /** Absent when the agent gave no known state. */
  install?: InstallState;
  installError?: string;
  cloud?: CloudState;
  published?: { url: string; visibility: string };
  github?: GitHubLink;
}

function readGithub(link: OutsideRecord): GitHubLink | undefined {
  const owner = link.text("owner");
  const repo = link.text("repo");
  const url = link.text("url");
  if (owner === undefined || repo === undefined || url === undefined) return undefined;
  return {
    owner,
    repo,
    url,
    private: link.boolean("private") ?? false,
    pushedAt: link.text("pushedAt"),
    problem: link.text("problem"),
  };
}

/** A project; undefined when it has no id to reach it by. */
export function readProject(raw: unknown): Project | undefined {
  const project = outside(raw);
  const id = project.text("id");
  if (id === undefined) return undefined;
  const published = project.record("published");
  const url = published.text("url");
  const visibility = published.text("visibility");
  return {
    id,
    name: project.text("name") ?? "",
    template: project.text("template") ?? "",
    install: installStates.find((state) => state === project.value("install")),
    installError: project.text("installError"),
    cloud: readCloudState(project.value("cloud")),
    published: url !== undefined && visibility !== undefined ? { url, visibility } : undefined,
    github: readGithub(project.record("github")),
  };
}

export const unreadableProjectMessage = "The agent's answer about the project could not be read.";

function requireProject(raw: unknown): Project {
  const project = readProject(raw);
  if (!project) throw new Error(unreadableProjectMessage);
  return project;
}

export const projectEndpoints = {
  list: async (): Promise<Project[]> => listOf(await agentJson("/projects"), readProject),
  get: async (id: string): Promise<Project> => requireProject(await agentJson(`/projects/${escaped(id)}`)),
  /** The new project; undefined when the answer names none to open. */
  create: async (name: string, template: string): Promise<Project | undefined> =>
    readProject(await agentJson("/projects", send("POST", { name, template }))),
  remove: (id: string) => agentJson<void>(`/projects/${escaped(id)}`, send("DELETE")),
  reinstall: (id: string) => agentJson<void>(`/projects/${escaped(id)}/install`, send("POST")),
};

export const projectKeys = {
  projects: ["projects"] as const,
  project: (id: string) => ["project", id] as const,
};
