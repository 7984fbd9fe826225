// A project's version history: the versions, the files each one changed, and restoring one.
import { escaped, send } from "./endpoint";
import { agentJson } from "./request";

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

export const historyEndpoints = {
  history: (id: string, limit = 50) =>
    agentJson<ProjectVersion[]>(`/projects/${escaped(id)}/history?limit=${limit}`),
  historyChanges: (id: string, sha: string) =>
    agentJson<FileChange[]>(`/projects/${escaped(id)}/history/${escaped(sha)}`),
  restore: (id: string, sha: string) =>
    agentJson<{ changed: boolean }>(`/projects/${escaped(id)}/history/${escaped(sha)}/restore`, send("POST")),
};

export const historyKeys = {
  history: (projectId: string) => ["history", projectId] as const,
  changes: (projectId: string, sha: string) => ["history", projectId, sha] as const,
};
