// Picks a model file's viewer by its extension: USD files get the scene preview, glTF and GLB the
// model audition, everything else the asset viewer. Each viewer is a part of its own, loaded when
// first shown.
import { lazy, Suspense } from "react";
import { isGltfPath, isUsdPath } from "./modelPaths";

export interface ModelPreviewProps {
  projectId: string;
  path: string;
  revision?: string;
  aspectRatio?: number;
  selectedPrim?: string | null;
  onSelectPrim?: (prim: string | null) => void;
}

const UsdModelPreview = lazy(() => import("./UsdModelPreview"));
const ProjectModelAudition = lazy(() => import("./ProjectModelAudition"));
const AssetViewerCanvas = lazy(() => import("./AssetViewerCanvas"));

function Opening({ text }: { text: string }) {
  return <p className="text-xs text-neutral-500">{text}</p>;
}

export function ModelPreview(props: ModelPreviewProps) {
  const { projectId, path, aspectRatio } = props;
  if (isUsdPath(path)) {
    return (
      <Suspense fallback={<Opening text="Opening scene preview…" />}>
        <UsdModelPreview {...props} />
      </Suspense>
    );
  }
  return (
    <Suspense fallback={<Opening text="Opening model preview…" />}>
      {isGltfPath(path) ? (
        <ProjectModelAudition projectId={projectId} path={path} aspectRatio={aspectRatio} />
      ) : (
        <AssetViewerCanvas key={`${projectId}\n${path}`} projectId={projectId} path={path} />
      )}
    </Suspense>
  );
}
