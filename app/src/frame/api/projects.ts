// The agent's state, projects and their files, history, worlds, GitHub link, publishing and forks.
import { escaped, send } from "./endpoint";
import { agentJson } from "./request";

export type InstallState = "pending" | "running" | "done" | "failed";

export interface GitHubLink {
  owner: string;
  repo: string;
  url: string;
  private: boolean;
  /** Time of the last push; absent before the first. */
  pushedAt?: string;
  /** Why the last push failed; absent when it did not. */
  problem?: string;
}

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

export interface ProjectVersion {
  sha: string;
  message: string;
  at: string;
  files: number;
  engine?: string;
}

export interface FileChange {
  kind: "added" | "removed" | (string & {});
  path: string;
}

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

export interface PublishRequest {
  accessToken?: string;
  title: string;
  description?: string;
  visibility: string;
  forkable: boolean;
  includeBuild: boolean;
  film?: string;
  filmRevision?: string | number;
}

export interface PublishResult {
  url: string;
  key?: string;
  files: number;
  bytes: number;
  build?: { bytes?: number; problem?: string };
}

export const agentStateEndpoints = {
  health: () => agentJson<unknown>("/health"),
  telemetry: (on: boolean) => agentJson<void>("/telemetry", send("PUT", { on })),
  errors: {
    take: () => agentJson<{ reports: unknown[] }>("/errors/take", send("POST")),
  },
};

export const projectEndpoints = {
  list: () => agentJson<Project[]>("/projects"),
  get: (id: string) => agentJson<Project>(`/projects/${escaped(id)}`),
  create: (name: string, template: string) =>
    agentJson<Project>("/projects", send("POST", { name, template })),
  remove: (id: string) => agentJson<void>(`/projects/${escaped(id)}`, send("DELETE")),
  reinstall: (id: string) => agentJson<void>(`/projects/${escaped(id)}/install`, send("POST")),
  files: (id: string) => agentJson<string[]>(`/projects/${escaped(id)}/files`),
  readFile: (id: string, path: string) =>
    agentJson<{ path: string; content: string }>(`/projects/${escaped(id)}/file?path=${escaped(path)}`),
  /** A plain overwrite, or with `expected` a write that the agent refuses when the file has changed. */
  writeFile: (id: string, path: string, content: string, expected?: { content: string }) =>
    agentJson<void>(
      `/projects/${escaped(id)}/file`,
      expected === undefined
        ? send("PUT", { path, content })
        : send("PATCH", { path, content, expected: { content: expected.content } }),
    ),
  history: (id: string, limit = 50) =>
    agentJson<ProjectVersion[]>(`/projects/${escaped(id)}/history?limit=${limit}`),
  historyChanges: (id: string, sha: string) =>
    agentJson<FileChange[]>(`/projects/${escaped(id)}/history/${escaped(sha)}`),
  restore: (id: string, sha: string) =>
    agentJson<{ changed: boolean }>(`/projects/${escaped(id)}/history/${escaped(sha)}/restore`, send("POST")),
};

export const worldEndpoints = {
  list: (id: string) => agentJson<WorldList>(`/projects/${escaped(id)}/worlds`),
  add: (id: string, world: { file: string; yUp: boolean }) =>
    agentJson<void>(`/projects/${escaped(id)}/worlds`, send("POST", world)),
  remove: (id: string, name: string) =>
    agentJson<void>(`/projects/${escaped(id)}/worlds/${escaped(name)}`, send("DELETE")),
};

export const githubEndpoints = {
  start: () =>
    agentJson<{ id: string; verificationUri: string; userCode: string }>("/github/signin", send("POST")),
  poll: (signinId: string) =>
    agentJson<{ status: "pending" | "done" | "failed"; token?: string; reason?: string }>(
      `/github/signin/${escaped(signinId)}`,
    ),
  whoami: (token: string) => agentJson<{ login: string }>("/github/whoami", send("POST", { token })),
  link: (id: string, link: { token: string; name: string; private: boolean }) =>
    agentJson<void>(`/projects/${escaped(id)}/github`, send("POST", link)),
  push: (id: string, token: string) =>
    agentJson<{ pushed: boolean; reason?: string }>(
      `/projects/${escaped(id)}/github/push`,
      send("POST", { token }),
    ),
  unlink: (id: string) => agentJson<void>(`/projects/${escaped(id)}/github`, send("DELETE")),
};

export const publishingEndpoints = {
  publish: (id: string, request: PublishRequest) =>
    agentJson<PublishResult>(`/projects/${escaped(id)}/publish`, send("POST", request)),
  fork: (appId: string, accessToken?: string) =>
    agentJson<Project>("/projects/fork", send("POST", { appId, accessToken })),
};
