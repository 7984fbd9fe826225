// A project's version history: the versions, the files each one changed, and restoring one. Answers
// are read member by member, so one odd version never hides the others.
import { escaped, send } from "./endpoint";
import { listOf, outside, withTexts } from "./outside";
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

/** A version; none without a `sha` to name it by. */
export function readVersion(raw: unknown): ProjectVersion | undefined {
  const version = outside(raw);
  const sha = version.text("sha");
  if (sha === undefined) return undefined;
  return withTexts(
    {
      sha,
      message: version.text("message") ?? "",
      at: version.text("at") ?? "",
      files: version.number("files") ?? 0,
    },
    version,
    ["engine"],
  );
}

/** A changed file; none without its path. Any kind but "added" and "removed" reads as changed. */
export function readFileChange(raw: unknown): FileChange | undefined {
  const change = outside(raw);
  const path = change.text("path");
  return path === undefined ? undefined : { kind: change.text("kind") ?? "", path };
}

export const historyEndpoints = {
  history: async (id: string, limit = 50): Promise<ProjectVersion[]> =>
    listOf(await agentJson(`/projects/${escaped(id)}/history?limit=${limit}`), readVersion),
  historyChanges: async (id: string, sha: string): Promise<FileChange[]> =>
    listOf(await agentJson(`/projects/${escaped(id)}/history/${escaped(sha)}`), readFileChange),
  restore: async (id: string, sha: string): Promise<{ changed: boolean }> => ({
    changed:
      outside(
        await agentJson(`/projects/${escaped(id)}/history/${escaped(sha)}/restore`, send("POST")),
      ).boolean("changed") ?? false,
  }),
};

export const historyKeys = {
  history: (projectId: string) => ["history", projectId] as const,
  changes: (projectId: string, sha: string) => ["history", projectId, sha] as const,
};
