// A project's files: the list and each file's saved text, read and written.
import { escaped, send } from "./endpoint";
import { agentJson } from "./request";

export interface ProjectFile {
  path: string;
  content: string;
}

export const fileEndpoints = {
  files: (id: string) => agentJson<string[]>(`/projects/${escaped(id)}/files`),
  readFile: (id: string, path: string) =>
    agentJson<ProjectFile>(`/projects/${escaped(id)}/file?path=${escaped(path)}`),
  /** A plain overwrite, or with `expected` a write that the agent refuses when the file has changed. */
  writeFile: (id: string, path: string, content: string, expected?: { content: string }) =>
    agentJson<void>(
      `/projects/${escaped(id)}/file`,
      expected === undefined
        ? send("PUT", { path, content })
        : send("PATCH", { path, content, expected: { content: expected.content } }),
    ),
};

export const fileKeys = {
  files: (projectId: string) => ["files", projectId] as const,
  file: (projectId: string, path: string) => ["file", projectId, path] as const,
  /** Every file text of the project: the prefix of each `file` key. */
  fileTexts: (projectId: string) => ["file", projectId] as const,
};
