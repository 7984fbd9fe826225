// Model file kinds and the path pieces the model checks and the preview switch route by.

/** Extensions with an in-page viewer besides USD. */
export const modelFileKinds = ["glb", "gltf", "obj", "stl", "3mf", "pcd"] as const;
export const usdFileKinds = ["usd", "usda", "usdc", "usdz"] as const;

/** The text after the path's last ".", in lower case. */
export function pathExtension(path: string): string {
  const dot = path.lastIndexOf(".");
  return dot < 0 ? "" : path.slice(dot + 1).toLowerCase();
}

/** The text up to and including the last "/" (empty for a file at the top). */
export function pathFolder(path: string): string {
  return path.slice(0, path.lastIndexOf("/") + 1);
}

/** The last segment of a path. */
export function pathName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

export function isUsdPath(path: string): boolean {
  return (usdFileKinds as readonly string[]).includes(pathExtension(path));
}

export function isGltfPath(path: string): boolean {
  const extension = pathExtension(path);
  return extension === "glb" || extension === "gltf";
}
