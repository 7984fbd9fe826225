// What the film and timeline exports need from the take editor: the save step, the film's mix,
// the agent's timeline export and downloads of the written files.
import { useQueryClient } from "@tanstack/react-query";
import { useCallback } from "react";
import { api } from "../../agent";
import { fileKeys } from "../../agent/files";
import { downloadUrl } from "../../ui/download";
import type { MotionDocument } from "../document";
import { mixExportAudio } from "../audio/mixExportAudio";
import type { TakeEditor } from "./useTakeEditor";

const revokeAfterMs = 1000;

export function useExportSteps(
  projectId: string,
  path: string,
  document: MotionDocument,
  range: { start: number; end: number },
  editor: Pick<TakeEditor, "exportSaved" | "passEvents">,
) {
  const client = useQueryClient();
  const { exportSaved, passEvents } = editor;
  const { start, end } = range;

  const prepare = useCallback(() => exportSaved(async () => undefined), [exportSaved]);

  const renderAudio = useCallback(
    (signal: AbortSignal) =>
      mixExportAudio(
        document,
        start,
        end,
        (source, maxBytes) => api.assets.rawBytes(projectId, source, signal, maxBytes),
        signal,
      ),
    [document, end, projectId, start],
  );

  const onExport = useCallback(
    async (request: Record<string, unknown>) => {
      const answer = await exportSaved((revision) => api.motion.export(projectId, request, path, revision));
      passEvents(answer.events);
      void client.invalidateQueries({ queryKey: fileKeys.files(projectId) });
      return answer;
    },
    [client, exportSaved, passEvents, path, projectId],
  );

  const onDownload = useCallback(
    async (file: string) => {
      const blob = await api.assets.raw(projectId, file);
      const url = URL.createObjectURL(blob);
      downloadUrl(url, file.split("/").at(-1) ?? file);
      window.setTimeout(() => URL.revokeObjectURL(url), revokeAfterMs);
    },
    [projectId],
  );

  return { prepare, renderAudio, onExport, onDownload };
}
