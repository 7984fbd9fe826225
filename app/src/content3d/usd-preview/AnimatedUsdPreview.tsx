// The scene converted by the agent into one GLB that plays in the model audition, with the
// agent's notes on what the conversion left out. Picking goes by the prim paths the GLB carries.
import { useCallback, useState } from "react";
import { api, type UsdPreviewReport } from "../../agent";
import type { ModelPreviewProps } from "../ModelPreview";
import { ModelAuditionSession } from "../audition/ModelAuditionSession";
import { PreviewDifferences } from "./PreviewDifferences";

export function AnimatedUsdPreview({
  projectId,
  path,
  revision,
  aspectRatio,
  selectedPrim,
  onSelectPrim,
}: ModelPreviewProps) {
  const [attempt, setAttempt] = useState(0);
  const [report, setReport] = useState<UsdPreviewReport | null>(null);
  const loadFiles = useCallback(
    async (signal: AbortSignal) => {
      const preview = await api.usd.preview(projectId, path, revision, signal);
      const bytes = new Uint8Array(await preview.blob.arrayBuffer());
      signal.throwIfAborted();
      setReport(preview.report);
      return [["preview.glb", bytes] as [string, Uint8Array]];
    },
    // A retry converts and builds the audition again from scratch.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [projectId, path, revision, attempt],
  );
  return (
    <div className="flex flex-col gap-2">
      <ModelAuditionSession
        key={`${projectId}\n${path}\n${revision ?? ""}\n${attempt}`}
        loadFiles={loadFiles}
        onRetry={() => {
          setReport(null);
          setAttempt((n) => n + 1);
        }}
        aspectRatio={aspectRatio}
        selectedPrim={selectedPrim ?? null}
        onSelectPrim={onSelectPrim}
      />
      {report && <PreviewDifferences report={report} />}
    </div>
  );
}
