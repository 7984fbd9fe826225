// A project's .glb or .gltf model in the audition, with every file it references gathered first.
import { useCallback, useState } from "react";
import { ModelAuditionSession } from "./audition/ModelAuditionSession";
import { loadProjectModelFiles } from "./loadProjectModelFiles";

export default function ProjectModelAudition({
  projectId,
  path,
  aspectRatio,
}: {
  projectId: string;
  path: string;
  aspectRatio?: number;
}) {
  const [attempt, setAttempt] = useState(0);
  const loadFiles = useCallback(
    (signal: AbortSignal) => loadProjectModelFiles(projectId, path, signal),
    // A retry builds a new audition from scratch.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [projectId, path, attempt],
  );
  return (
    <ModelAuditionSession
      key={`${projectId}\n${path}\n${attempt}`}
      loadFiles={loadFiles}
      onRetry={() => setAttempt((n) => n + 1)}
      aspectRatio={aspectRatio}
    />
  );
}
