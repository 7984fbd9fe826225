// The code pane: the project's file list and the text of the chosen file. Read-only until the
// editor with its edit store lands; it shows what the agent writes and the replay of a scrubbed run.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useCallback } from "react";
import { api } from "../frame/api";

export const codeQueryKeys = {
  files: (projectId: string) => ["files", projectId] as const,
  file: (projectId: string, path: string) => ["file", projectId, path] as const,
};

const defaultFile = /App\.(jsx|tsx)$/;

export function shownFile(current: string | null, files: readonly string[]): string | null {
  return current ?? files.find((path) => defaultFile.test(path)) ?? files[0] ?? null;
}

export function useProjectFiles(projectId: string) {
  return useQuery({ queryKey: codeQueryKeys.files(projectId), queryFn: () => api.projects.files(projectId) });
}

/** The run controller's file-change callback: the new text becomes the file's saved text. */
export function useCodeFragment(projectId: string) {
  const client = useQueryClient();
  return useCallback(
    (path: string, code: string) => {
      client.setQueryData(codeQueryKeys.file(projectId, path), { path, content: code });
      void client.invalidateQueries({ queryKey: codeQueryKeys.files(projectId) });
    },
    [client, projectId],
  );
}

export function CodeFileList({
  projectId,
  current,
  onChoose,
}: {
  projectId: string;
  current: string | null;
  onChoose: (path: string) => void;
}) {
  const files = useProjectFiles(projectId).data ?? [];
  const shown = shownFile(current, files);
  return (
    <ul className="py-1 font-mono text-xs" aria-label="Files">
      {files.map((path) => (
        <li key={path}>
          <button
            type="button"
            aria-current={path === shown}
            className="w-full truncate px-3 py-0.5 text-left text-neutral-400 hover:bg-neutral-900 aria-[current=true]:bg-neutral-800 aria-[current=true]:text-neutral-100"
            onClick={() => onChoose(path)}
          >
            {path}
          </button>
        </li>
      ))}
    </ul>
  );
}

export function CodePane({
  projectId,
  current,
  replay,
}: {
  projectId: string;
  current: string | null;
  replay: Record<string, string> | null;
}) {
  const files = useProjectFiles(projectId).data ?? [];
  const path = shownFile(current, files);
  const saved = useQuery({
    queryKey: codeQueryKeys.file(projectId, path ?? ""),
    queryFn: () => api.projects.readFile(projectId, path!),
    enabled: path !== null,
  });
  const replaying = path !== null && replay !== null && path in replay;
  const text = replaying ? replay[path] : (saved.data?.content ?? "");
  return (
    <div className="flex h-full min-h-0 flex-col bg-neutral-950">
      <div className="flex items-center gap-2 border-b border-neutral-800 px-3 py-1.5 font-mono text-xs text-neutral-400">
        <span className="truncate">{path ?? "No file"}</span>
        {replaying && <span className="text-amber-400">replay</span>}
      </div>
      <pre
        data-testid="code-text"
        className="min-h-0 flex-1 overflow-auto p-3 font-mono text-xs text-neutral-200"
      >
        {text}
      </pre>
    </div>
  );
}
