// One load inside the worker: pin, fetch and compose the layers, read the geometry, decode textures.
import { decodeTexture } from "./decodeTexture";
import { defaultHubOrigins, hubSiblingLayers, pinHubRevision } from "./hub";
import { loadLayers } from "./loadLayers";
import { loadTextures, packagedTextures } from "./loadTextures";
import { arrayBuffersOf, readGeometry } from "./readGeometry";
import { textureRequests } from "./textureRequests";
import { workerErrorRecord } from "./workerErrorRecord";
import { workerFetch, type RetryOptions } from "./workerFetch";
import type { UsdModuleApi } from "./usdModuleApi";
import { usdLoadDefaults, type UsdLoadStats, type UsdWorkerMessage, type UsdWorkerRequest } from "./types";

export type PostMessage = (message: UsdWorkerMessage, transfer?: Transferable[]) => void;

export interface RunUsdLoadOptions {
  api: UsdModuleApi;
  hubOrigins?: readonly string[];
  retry?: RetryOptions;
  decode?: typeof decodeTexture;
}

const optionsOf = (request: UsdWorkerRequest) => {
  const pick = <K extends keyof typeof usdLoadDefaults>(key: K) =>
    (request[key as keyof UsdWorkerRequest] ?? usdLoadDefaults[key]) as (typeof usdLoadDefaults)[K];
  return {
    textures: pick("textures"),
    maxTextureSize: pick("maxTextureSize"),
    maxConcurrentFetches: pick("maxConcurrentFetches"),
    maxLayerBytes: pick("maxLayerBytes"),
    maxLayers: pick("maxLayers"),
    maxInstances: pick("maxInstances"),
    maxTriangles: pick("maxTriangles"),
    maxTextureBytes: pick("maxTextureBytes"),
  };
};

export const emptyLoadStats = (): UsdLoadStats => ({
  layers: 0,
  layerBytes: 0,
  missing: 0,
  rounds: 0,
  fetchMs: 0,
  parseMs: 0,
  composeMs: 0,
  initMs: 0,
  totalMs: 0,
  wasmMemoryBytes: 0,
  warnings: [],
});

export async function runUsdLoad(
  request: UsdWorkerRequest,
  post: PostMessage,
  { api, hubOrigins = defaultHubOrigins, retry, decode = decodeTexture }: RunUsdLoadOptions,
): Promise<void> {
  const started = performance.now();
  const options = optionsOf(request);
  const stats = emptyLoadStats();
  try {
    const fetchFn = workerFetch(request.url, request.files);
    const pinned = pinHubRevision(request.url, fetchFn, hubOrigins);
    const siblings = pinned.then((url) => hubSiblingLayers(url, fetchFn, hubOrigins));
    await api.initUsdModule(request.wasmModule);
    stats.initMs = performance.now() - started;
    const rootUrl = await pinned;
    const { scene, meta } = await loadLayers({
      api,
      rootUrl,
      // The root keeps its plain fetch under the commit it was pinned to.
      fetchFn: rootUrl === request.url ? fetchFn : workerFetch(rootUrl, request.files),
      retry,
      ...options,
      siblings,
      stats,
      warnings: stats.warnings,
      progress: (progress) => post({ type: "progress", progress }),
    });
    let packaged;
    const requests = textureRequests(meta, options.textures, options.maxTextureSize);
    try {
      post({ type: "meta", meta });
      const geometryWarnings = readGeometry(scene, meta, options.maxTriangles, (geometry) => {
        post({ type: "geometry", ...geometry }, arrayBuffersOf(geometry.arrays));
        post({
          type: "progress",
          progress: {
            stage: "geometry",
            loaded: geometry.index + 1,
            total: meta.geometryCount,
          },
        });
      });
      packaged = packagedTextures(scene, requests, options.maxTextureBytes);
      stats.warnings.push(...geometryWarnings);
    } finally {
      scene.free();
    }
    stats.totalMs = performance.now() - started;
    stats.wasmMemoryBytes = api.memoryBytes();
    post({ type: "scene", stats });
    post({
      type: "progress",
      progress: { stage: "textures", loaded: 0, total: requests.length, bytes: 0 },
    });
    await loadTextures({
      requests,
      packaged,
      fetchFn,
      retry,
      maxTextureBytes: options.maxTextureBytes,
      maxConcurrentFetches: options.maxConcurrentFetches,
      decode,
      onTexture: (outcome, loaded, bytes) => {
        if ("bitmap" in outcome) post({ type: "texture", ...outcome }, [outcome.bitmap]);
        else post({ type: "texture", ...outcome });
        post({
          type: "progress",
          progress: { stage: "textures", loaded, total: requests.length, bytes },
        });
      },
    });
    post({ type: "done" });
  } catch (error) {
    post({
      type: "error",
      ...workerErrorRecord(error, api.memoryBytes(), safePanic(api)),
    });
  }
}

function safePanic(api: UsdModuleApi): string | undefined {
  try {
    return api.lastPanic();
  } catch {
    return undefined;
  }
}
