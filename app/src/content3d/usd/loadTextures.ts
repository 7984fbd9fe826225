// Reads the listed textures (from their package or over the network) and decodes them in parallel.
import { taskQueue } from "./taskQueue";
import { fetchWithRetry, type FetchFn, type RetryOptions } from "./workerFetch";
import type { TextureRequest } from "./textureRequests";
import type { UsdSceneHandle } from "./usdModuleApi";
import { messageOf } from "../../ui/errorMessage";

export type PackagedResult = Uint8Array | undefined | { error: unknown };

/** Files inside a USD package are extracted before the scene is freed; they count against the budget first. */
export function packagedTextures(
  scene: UsdSceneHandle,
  requests: TextureRequest[],
  maxTextureBytes: number,
): { files: Map<string, PackagedResult>; bytes: number } {
  const files = new Map<string, PackagedResult>();
  let budget = maxTextureBytes;
  for (const { path } of requests) {
    if (!path.includes("[")) continue;
    try {
      const bytes = scene.packagedFile(path, budget);
      if (bytes) budget -= bytes.length;
      files.set(path, bytes);
    } catch (error) {
      files.set(path, { error });
    }
  }
  return { files, bytes: maxTextureBytes - budget };
}

export type TextureOutcome =
  { path: string; bitmap: ImageBitmap; color: boolean } | { path: string; error: string };

export interface LoadTexturesInput {
  requests: TextureRequest[];
  packaged: { files: Map<string, PackagedResult>; bytes: number };
  fetchFn: FetchFn;
  retry?: RetryOptions;
  maxTextureBytes: number;
  maxConcurrentFetches: number;
  decode: (bytes: Uint8Array, size: number) => Promise<{ bitmap: ImageBitmap; color: boolean }>;
  onTexture: (outcome: TextureOutcome, loaded: number, bytes: number) => void;
}

export async function loadTextures(input: LoadTexturesInput): Promise<void> {
  const { requests, packaged, maxTextureBytes } = input;
  const queue = taskQueue(Math.min(input.maxConcurrentFetches, 4));
  let bytesRead = packaged.bytes;
  let loaded = 0;
  const readBytes = async (path: string): Promise<Uint8Array> => {
    if (packaged.files.has(path)) {
      const file = packaged.files.get(path);
      if (file instanceof Uint8Array) return file;
      if (file) throw file.error;
      throw new Error(`not found in its package: ${path}`);
    }
    // Charges are kept after a failure, so later textures fail the same way.
    return fetchWithRetry(
      path,
      (size) => {
        bytesRead += size;
        if (bytesRead > maxTextureBytes)
          throw new Error(`textures exceed maxTextureBytes (${maxTextureBytes} bytes)`);
      },
      { ...input.retry, fetchFn: input.fetchFn },
    );
  };
  await Promise.all(
    requests.map(({ path, size }) =>
      queue.run(async () => {
        let outcome: TextureOutcome;
        try {
          const decoded = await input.decode(await readBytes(path), size);
          outcome = { path, ...decoded };
        } catch (error) {
          outcome = { path, error: messageOf(error) };
        }
        input.onTexture(outcome, ++loaded, bytesRead);
      }),
    ),
  );
}
