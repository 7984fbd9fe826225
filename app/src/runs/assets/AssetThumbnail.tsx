// A 28-pixel picture of an asset: small pictures load while near the viewport and are let go when
// scrolled away; everything else shows its kind's icon.
import { Box, Boxes, FileHeadphone, FilePlay, Image } from "lucide-react";
import { memo, useEffect, useRef, useState } from "react";
import type { AssetKind, ProjectAsset } from "../../agent/assets";
import { hasThumbnail } from "./assetList";
import { BlobMedia } from "./BlobMedia";
import { useAssetBlob } from "./useAssetBlob";

const kindIcons: Record<AssetKind, typeof Box> = {
  model: Box,
  image: Image,
  audio: FileHeadphone,
  video: FilePlay,
  engine: Boxes,
};

export function KindIcon({ kind }: { kind: AssetKind }) {
  const Icon = kindIcons[kind] ?? Box;
  return <Icon size={16} aria-hidden className="text-neutral-400" />;
}

function useNearViewport(): [React.RefObject<HTMLSpanElement | null>, boolean] {
  const ref = useRef<HTMLSpanElement>(null);
  const [near, setNear] = useState(false);
  useEffect(() => {
    const target = ref.current;
    if (!target) return;
    const observer = new IntersectionObserver(
      (entries) => setNear(entries.some((entry) => entry.isIntersecting)),
      {
        rootMargin: "160px",
      },
    );
    observer.observe(target);
    return () => observer.disconnect();
  }, []);
  return [ref, near];
}

function PictureThumbnail({ projectId, asset }: { projectId: string; asset: ProjectAsset }) {
  const [ref, near] = useNearViewport();
  const blob = useAssetBlob(projectId, near ? asset : undefined);
  return (
    <span
      ref={ref}
      className="grid size-7 shrink-0 place-items-center overflow-hidden rounded bg-neutral-900"
    >
      {near && blob.data ? (
        <BlobMedia blob={blob.data} kind="image" alt="" className="size-7 object-cover" />
      ) : (
        <KindIcon kind={asset.kind} />
      )}
    </span>
  );
}

export const AssetThumbnail = memo(function AssetThumbnail({
  projectId,
  asset,
}: {
  projectId: string;
  asset: ProjectAsset;
}) {
  if (hasThumbnail(asset)) return <PictureThumbnail projectId={projectId} asset={asset} />;
  return (
    <span className="grid size-7 shrink-0 place-items-center rounded bg-neutral-900">
      <KindIcon kind={asset.kind} />
    </span>
  );
});
