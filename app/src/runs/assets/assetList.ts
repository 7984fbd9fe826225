// What the assets panel computes from the agent's list: sizes, counts per kind, the filtered list
// and its folders, and which files get a thumbnail or a media preview.
import type { AssetKind, ProjectAsset } from "../../agent/assets";
import { modelFileKinds, pathExtension, usdFileKinds } from "../../content3d/modelPaths";
import { MB, megabytesText } from "../../ui/sizeText";

/** The kinds in the order of the filter buttons, with their labels. */
export const assetKindLabels: ReadonlyMap<AssetKind, string> = new Map([
  ["model", "Models"],
  ["image", "Images"],
  ["audio", "Sound"],
  ["video", "Video"],
  ["engine", "Engine"],
]);

export type AssetFilter = AssetKind | "all";

const KB = 1024;

/** MB from 1 MB up (one decimal below 10 MB), else whole KB, at least 1. */
export function formatBytes(bytes: number): string {
  if (bytes >= MB) return megabytesText(bytes);
  return `${Math.max(1, Math.round(bytes / KB))} KB`;
}

const thumbnailExtensions = new Set(["png", "jpg", "jpeg", "webp", "gif", "svg", "bmp"]);
const thumbnailLimit = 12 * MB;

export const isUsdScene = (path: string) => (usdFileKinds as readonly string[]).includes(pathExtension(path));
export const hasModelViewer = (path: string) =>
  isUsdScene(path) || (modelFileKinds as readonly string[]).includes(pathExtension(path));

export const isPicture = (asset: ProjectAsset) =>
  asset.kind === "image" && thumbnailExtensions.has(pathExtension(asset.path));

/** Small pictures get a thumbnail; large ones keep their icon so long lists stay light. */
export const hasThumbnail = (asset: ProjectAsset) => isPicture(asset) && asset.bytes < thumbnailLimit;

/** Whether the preview plays or shows the file's bytes. */
export const hasMediaPreview = (asset: ProjectAsset) =>
  isPicture(asset) || asset.kind === "audio" || asset.kind === "video";

export function kindCounts(assets: readonly ProjectAsset[]): Map<AssetKind, number> {
  const counts = new Map<AssetKind, number>();
  for (const asset of assets) counts.set(asset.kind, (counts.get(asset.kind) ?? 0) + 1);
  return counts;
}

/** "All <n>" then "<label> <n>" for each kind present, in the labels' order. */
export function filterButtons(assets: readonly ProjectAsset[]): { filter: AssetFilter; text: string }[] {
  const counts = kindCounts(assets);
  const buttons: { filter: AssetFilter; text: string }[] = [{ filter: "all", text: `All ${assets.length}` }];
  for (const [kind, label] of assetKindLabels) {
    const count = counts.get(kind);
    if (count) buttons.push({ filter: kind, text: `${label} ${count}` });
  }
  return buttons;
}

export function filterAssets(
  assets: readonly ProjectAsset[],
  filter: AssetFilter,
  search: string,
): ProjectAsset[] {
  const needle = search.toLowerCase();
  return assets.filter(
    (asset) => (filter === "all" || asset.kind === filter) && asset.path.toLowerCase().includes(needle),
  );
}

/** The folder part of a path, "." for a file at the project's root. */
export function assetFolder(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash < 0 ? "." : path.slice(0, slash);
}

/** Folders in the order of their first asset, assets in list order. */
export function groupByFolder(assets: readonly ProjectAsset[]): { folder: string; assets: ProjectAsset[] }[] {
  const folders = new Map<string, ProjectAsset[]>();
  for (const asset of assets) {
    const folder = assetFolder(asset.path);
    const list = folders.get(folder);
    if (list) list.push(asset);
    else folders.set(folder, [asset]);
  }
  return [...folders].map(([folder, list]) => ({ folder, assets: list }));
}

/** One line of the drawn list: a folder's heading, or one of its assets. */
export type AssetListRow = { folder: string; asset?: undefined } | { folder: string; asset: ProjectAsset };

/** The grouped list as lines, each folder's heading before its assets, for a windowed list. */
export function folderRows(assets: readonly ProjectAsset[]): AssetListRow[] {
  const rows: AssetListRow[] = [];
  for (const group of groupByFolder(assets)) {
    rows.push({ folder: group.folder });
    for (const asset of group.assets) rows.push({ folder: group.folder, asset });
  }
  return rows;
}

/** A folder heading and a file cannot share a key: a path never ends in a slash. */
export const assetRowKey = (row: AssetListRow) => (row.asset ? row.asset.path : `${row.folder}/`);
