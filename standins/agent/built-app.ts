// The headset app the last "Build for headset" left in the project, as the publish dialog offers it.
import { readdir, stat } from "node:fs/promises";
import { join } from "node:path";

/** Where a headset build leaves its Android packages, one per project name. */
export const BUILDS_FOLDER = "Builds";

/** The newest Android package a headset build left, or none. */
export async function builtApp(root: string): Promise<BuiltApp | undefined> {
  const names = await readdir(join(root, BUILDS_FOLDER)).catch(() => [] as string[]);
  let newest: BuiltApp | undefined;
  let newestMs = -Infinity;
  for (const name of names.filter((entry) => entry.toLowerCase().endsWith(".apk"))) {
    const info = await stat(join(root, BUILDS_FOLDER, name)).catch(() => undefined);
    if (!info?.isFile() || info.mtimeMs <= newestMs) continue;
    newestMs = info.mtimeMs;
    newest = { path: `${BUILDS_FOLDER}/${name}`, bytes: info.size, builtAt: info.mtime.toISOString() };
  }
  return newest;
}

export interface BuiltApp {
  /** The package's project path. */
  path: string;
  bytes: number;
  /** ISO time of the build. */
  builtAt: string;
}
