// Downloads every file a scene needs, a few at a time, reporting the share of listed bytes done.
// The first failure ends the whole download: the other runners take no further file and the
// downloads under way are cancelled.
import { api, type UsdSceneFile } from "../../agent";

export const SCENE_DOWNLOADS_AT_ONCE = 6;

export async function downloadSceneFiles(
  projectId: string,
  files: UsdSceneFile[],
  signal: AbortSignal,
  onProgress: (fraction: number) => void,
): Promise<Record<string, Blob>> {
  const blobs: Record<string, Blob> = Object.create(null) as Record<string, Blob>;
  const total = files.reduce((sum, file) => sum + Math.max(0, file.bytes || 0), 0);
  const downloads = new AbortController();
  const cancel = () => downloads.abort(signal.reason);
  if (signal.aborted) cancel();
  else signal.addEventListener("abort", cancel, { once: true });
  let done = 0;
  let next = 0;
  onProgress(total === 0 ? 1 : 0);
  const runner = async () => {
    while (next < files.length && !downloads.signal.aborted) {
      const file = files[next++];
      blobs[file.path] = await api.assets.raw(projectId, file.path, downloads.signal);
      done += Math.max(0, file.bytes || 0);
      onProgress(total === 0 ? 1 : done / total);
    }
  };
  try {
    await Promise.all(
      Array.from({ length: SCENE_DOWNLOADS_AT_ONCE }, () =>
        runner().catch((error: unknown) => {
          downloads.abort(error);
          throw error;
        }),
      ),
    );
  } finally {
    signal.removeEventListener("abort", cancel);
  }
  signal.throwIfAborted();
  return blobs;
}
