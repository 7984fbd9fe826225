// One selected asset: its model viewer, picture, sound or video, and what is known about it.
import { isGltfPath, pathExtension, pathName } from "../../content3d/modelPaths";
import { ModelPreview } from "../../content3d/ModelPreview";
import type { ProjectAsset } from "../../agent/assets";
import { formatBytes, hasMediaPreview, hasModelViewer, isUsdScene } from "./assetList";
import { BlobMedia } from "./BlobMedia";
import { ModelFacts } from "./ModelFacts";
import { useAssetBlob } from "./useAssetBlob";

export interface AssetPreviewProps {
  projectId: string;
  asset: ProjectAsset;
  onUsd: () => void;
  onClose: () => void;
}

/** What the preview says about a file it cannot show. */
export function previewNote(asset: ProjectAsset): string {
  if (asset.kind === "engine")
    return `${asset.what ?? pathName(asset.path)}: open the project in its editor to see it.`;
  if (isUsdScene(asset.path)) return "Open this scene to inspect its layers and edit properties.";
  return `No preview for .${pathExtension(asset.path)} files here.`;
}

function MediaPreview({ projectId, asset }: { projectId: string; asset: ProjectAsset }) {
  const blob = useAssetBlob(projectId, asset);
  if (blob.isError) {
    return (
      <p className="text-neutral-400">
        {"Could not load this preview. "}
        <button type="button" className="underline" onClick={() => void blob.refetch()}>
          Retry
        </button>
      </p>
    );
  }
  if (!blob.data) return <p className="text-neutral-500">Loading preview…</p>;
  return asset.kind === "image" ? (
    <BlobMedia blob={blob.data} kind="image" alt={asset.path} className="max-h-56 rounded" />
  ) : (
    <BlobMedia blob={blob.data} kind={asset.kind} alt={asset.path} className="w-full" />
  );
}

export function AssetPreview({ projectId, asset, onUsd, onClose }: AssetPreviewProps) {
  const usd = isUsdScene(asset.path);
  const gltf = isGltfPath(asset.path);
  return (
    <section className="sticky top-0 z-10 max-h-[calc(100vh-9rem)] overflow-auto border-b border-neutral-800 bg-neutral-950 p-2 text-xs">
      <div className="sticky top-0 flex items-center justify-between gap-2 bg-neutral-950">
        <span className="truncate font-mono text-neutral-200">{asset.path}</span>
        <button type="button" aria-label="Close asset preview" onClick={onClose} className="text-neutral-400">
          Close
        </button>
      </div>
      <div className="mt-1">
        {hasModelViewer(asset.path) ? (
          <ModelPreview key={String(asset.modified)} projectId={projectId} path={asset.path} />
        ) : hasMediaPreview(asset) ? (
          <MediaPreview projectId={projectId} asset={asset} />
        ) : (
          <p className="text-neutral-500">{previewNote(asset)}</p>
        )}
      </div>
      {(usd || gltf) && (
        <button
          type="button"
          onClick={onUsd}
          className="mt-1 rounded border border-neutral-700 px-1.5 py-0.5"
        >
          {usd ? "Open scene" : "Export as USD"}
        </button>
      )}
      <p className="mt-1 text-neutral-500">{`${asset.what ? `${asset.what} · ` : ""}${formatBytes(asset.bytes)}`}</p>
      {gltf && <ModelFacts projectId={projectId} asset={asset} />}
    </section>
  );
}
