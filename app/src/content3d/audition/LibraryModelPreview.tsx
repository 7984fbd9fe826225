// The audition of one asset-library variant, downloaded through the agent within the preview budget.
import { useCallback, useState } from "react";
import { api } from "../../agent";
import { ModelAuditionSession } from "./ModelAuditionSession";

export default function LibraryModelPreview({ id, variant }: { id: string; variant: string }) {
  const [attempt, setAttempt] = useState(0);
  const loadFiles = useCallback(
    async (signal: AbortSignal) => {
      const blob = await api.assetLibrary.preview(id, variant, signal);
      const name = variant.split("/").pop() || variant;
      return [[name, new Uint8Array(await blob.arrayBuffer())] as [string, Uint8Array]];
    },
    // A retry builds a new audition from scratch.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [id, variant, attempt],
  );
  return (
    <ModelAuditionSession
      key={`${id}\n${variant}\n${attempt}`}
      loadFiles={loadFiles}
      onRetry={() => setAttempt((n) => n + 1)}
      aspectRatio={16 / 10}
    />
  );
}
