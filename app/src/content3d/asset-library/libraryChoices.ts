// The asset library's choices and labels: the sources and formats it offers, which item and which
// variant are chosen, and how sizes and variants read.
import type { AssetLibraryDetail, AssetLibraryItem, AssetLibraryVariant } from "../../agent";

export const assetLibraryProviders = [
  { id: "nvidia", label: "NVIDIA SimReady" },
  { id: "scenario", label: "Scenario" },
] as const;

export const assetLibraryFormats = [
  { id: "usd", label: "OpenUSD" },
  { id: "glb", label: "GLB" },
  { id: "blend", label: "Blender" },
  { id: "spz", label: "SPZ splats" },
  { id: "ply", label: "PLY" },
  { id: "vox", label: "Voxels" },
  { id: "fbx", label: "FBX" },
] as const;

export const LIBRARY_PAGE_SIZE = 24;
const MIB = 1_048_576;

const labelOf = (list: readonly { id: string; label: string }[], id: string) =>
  list.find((entry) => entry.id === id)?.label ?? id;
export const providerLabel = (id: string) => labelOf(assetLibraryProviders, id);
export const formatLabel = (id: string) => labelOf(assetLibraryFormats, id);

/** The chosen id when the page holds it, else the page's first item. */
export function chosenItem(items: AssetLibraryItem[], chosenId: string | null): AssetLibraryItem | null {
  return items.find((item) => item.id === chosenId) ?? items[0] ?? null;
}

/** The chosen path, else the first of the filter's format, else the first GLB, else the first. */
export function chosenVariant(
  variants: AssetLibraryVariant[],
  chosenPath: string | null,
  formatFilter: string,
): AssetLibraryVariant | null {
  return (
    variants.find((v) => v.path === chosenPath) ??
    (formatFilter ? variants.find((v) => v.format === formatFilter) : undefined) ??
    variants.find((v) => v.format === "glb") ??
    variants[0] ??
    null
  );
}

/** Megabytes with one decimal; a size that would read "0.0 MB" is given in whole kilobytes. */
export const sizeInMb = (bytes: number) =>
  bytes >= 0.05 * MIB ? `${(bytes / MIB).toFixed(1)} MB` : `${Math.ceil(bytes / 1024)} KB`;

const fileName = (path: string) => path.split("/").pop() ?? path;

/** "<format> · <size>", and the file name when several variants share the format. */
export function variantLabel(variant: AssetLibraryVariant, all: AssetLibraryVariant[]): string {
  const label = `${formatLabel(variant.format)} · ${sizeInMb(variant.bytes)}`;
  const shared = all.filter((v) => v.format === variant.format).length > 1;
  return shared ? `${label} · ${fileName(variant.path)}` : label;
}

/** The facts line: size, file count and the chosen variant's format. */
export function factsLine(detail: AssetLibraryDetail, variant: AssetLibraryVariant | null): string {
  const size = sizeInMb(variant?.bytes ?? detail.bytes);
  const files = detail.provider === "scenario" ? "1 file" : `${detail.files} files`;
  return variant ? `${size} · ${files} · ${formatLabel(variant.format)}` : `${size} · ${files}`;
}

export const isUsdVariant = (variant: AssetLibraryVariant | null) => variant?.format === "usd";
