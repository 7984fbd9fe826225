// The headset app the last "Build for headset" left in the project, as the publish dialog offers it.
import { stat } from "node:fs/promises";
import { join } from "node:path";

/** Where a headset build leaves its Android package. */
export const BUILT_APP = "build/headset/app.apk";

export interface BuiltApp {
  bytes: number;
  /** ISO time of the build. */
  builtAt: string;
}

export async function builtApp(root: string): Promise<BuiltApp | undefined> {
  const info = await stat(join(root, BUILT_APP)).catch(() => undefined);
  return info?.isFile() ? { bytes: info.size, builtAt: info.mtime.toISOString() } : undefined;
}
