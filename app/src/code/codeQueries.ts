// Reads of the project's files through the query cache: each file's saved text.
import type { QueryClient } from "@tanstack/react-query";
import { api } from "../agent";
import { fileKeys, type ProjectFile } from "../agent/files";

export function savedFileQuery(projectId: string, path: string) {
  return {
    queryKey: fileKeys.file(projectId, path),
    queryFn: (): Promise<ProjectFile> => api.projects.readFile(projectId, path),
  };
}

/** Records `content` as the saved text of a file. */
export function putSavedText(client: QueryClient, projectId: string, path: string, content: string) {
  client.setQueryData<ProjectFile>(fileKeys.file(projectId, path), { path, content });
}
