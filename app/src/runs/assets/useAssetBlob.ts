// An asset's bytes for its thumbnail or preview, read again when the file changes and dropped as
// soon as nothing shows them, so long lists never hold every picture.
import { useQuery } from "@tanstack/react-query";
import { api } from "../../agent";
import { assetKeys, type ProjectAsset } from "../../agent/assets";

/** A video of gigabytes would take the web view down; this is as much as one preview reads. */
export const mediaPreviewBudget = 256 * 1024 * 1024;

export function useAssetBlob(projectId: string, asset: ProjectAsset | undefined) {
  return useQuery({
    queryKey: assetKeys.blob(projectId, asset?.path ?? "", asset?.modified ?? ""),
    queryFn: ({ signal }) => api.assets.raw(projectId, asset?.path ?? "", signal, mediaPreviewBudget),
    enabled: asset !== undefined,
    staleTime: Infinity,
    gcTime: 0,
  });
}
