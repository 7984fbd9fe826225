// Query keys and reads of the project's files: the file list and each file's saved text.
import type { QueryClient } from "@tanstack/react-query";
import { api } from "../frame/api";

export const codeQueryKeys = {
  files: (projectId: string) => ["files", projectId] as const,
  file: (projectId: string, path: string) => ["file", projectId, path] as const,
};

export interface ProjectFile {
  path: string;
  content: string;
}

export function savedFileQuery(projectId: string, path: string) {
  return {
    queryKey: codeQueryKeys.file(projectId, path),
    queryFn: (): Promise<ProjectFile> => api.projects.readFile(projectId, path),
  };
}

/** Records `content` as the saved text of a file. */
export function putSavedText(client: QueryClient, projectId: string, path: string, content: string) {
  client.setQueryData<ProjectFile>(codeQueryKeys.file(projectId, path), { path, content });
}
