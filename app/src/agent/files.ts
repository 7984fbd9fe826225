// A project's files: the list and each file's saved text, read and written.
import { escaped, sendAsBlob } from "./endpoint";
import { jsonBodyBytes, type TextPiece } from "./jsonBody";
import { listOf, outside, textOf } from "./outside";
import { agentJson } from "./request";

export interface ProjectFile {
  path: string;
  content: string;
}

export const unreadableFileMessage = "The agent's answer about the file could not be read.";

/**
 * A file's saved text. An answer without a text content fails: an empty editor in its place would
 * let a save overwrite the file.
 */
export function readProjectFile(raw: unknown, path: string): ProjectFile {
  const file = outside(raw);
  const content = file.text("content");
  if (content === undefined) throw new Error(unreadableFileMessage);
  return { path: file.text("path") ?? path, content };
}

export const fileEndpoints = {
  /** The project's file paths; anything in the answer that is not a text is left out. */
  files: async (id: string): Promise<string[]> =>
    listOf(await agentJson(`/projects/${escaped(id)}/files`), textOf),
  readFile: async (id: string, path: string): Promise<ProjectFile> =>
    readProjectFile(await agentJson(`/projects/${escaped(id)}/file?path=${escaped(path)}`), path),
  /**
   * A plain overwrite, or with `expected` a write that the agent refuses when the file has changed.
   * The body, two whole texts of the file, goes as a blob.
   */
  writeFile: (id: string, path: string, content: string, expected?: { content: string }) =>
    agentJson<void>(
      `/projects/${escaped(id)}/file`,
      expected === undefined
        ? sendAsBlob("PUT", { path, content })
        : sendAsBlob("PATCH", { path, content, expected: { content: expected.content } }),
    ),
  /**
   * A plain overwrite with a text given in pieces, some of them as UTF-8 bytes: the same request as
   * `writeFile` with the pieces joined, its body built as bytes (in the memory of the one byte
   * piece, when it has room and the caller hands it over).
   */
  writeFilePieces: (id: string, path: string, pieces: readonly TextPiece[], handOver = false) =>
    agentJson<void>(`/projects/${escaped(id)}/file`, {
      method: "PUT",
      body: jsonBodyBytes({ path }, "content", pieces, handOver),
    }),
};

export const fileKeys = {
  files: (projectId: string) => ["files", projectId] as const,
  file: (projectId: string, path: string) => ["file", projectId, path] as const,
  /** Every file text of the project: the prefix of each `file` key. */
  fileTexts: (projectId: string) => ["file", projectId] as const,
};
