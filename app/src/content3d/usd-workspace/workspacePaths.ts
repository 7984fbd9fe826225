// The workspace's default file names: the edit layer beside a scene, export copies and assets.

/** A path with its extension (after the last dot of the file name) replaced by `suffix`. */
export function withExtension(path: string, suffix: string): string {
  const slash = path.lastIndexOf("/");
  const dot = path.lastIndexOf(".");
  const stem = dot > slash ? path.slice(0, dot) : path;
  return `${stem}${suffix}`;
}

export const editLayerPath = (path: string) => withExtension(path, ".edits.usda");
export const convertedPath = (path: string) => withExtension(path, ".converted.usdc");

/** The current file's folder, the prim's last segment made safe for a file name, `.asset.glb`. */
export function assetPath(currentPath: string, prim: string): string {
  const slash = currentPath.lastIndexOf("/");
  const folder = slash >= 0 ? currentPath.slice(0, slash + 1) : "";
  const name = (prim.split("/").pop() ?? "").replace(/[^A-Za-z0-9_.-]/g, "_");
  return `${folder}${name || "selection"}.asset.glb`;
}

/** True when the export path ends in "." and the format, in any case. */
export function hasFormatExtension(path: string, format: string): boolean {
  return path.toLowerCase().endsWith(`.${format.toLowerCase()}`);
}
