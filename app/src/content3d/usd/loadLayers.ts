// Fetches the root layer and every layer it names, composes them round by round, and takes the scene.
import { isResourceLimit, resourceLimit, UsdLoadError } from "./loadError";
import { isTrap } from "./workerErrorRecord";
import { taskQueue } from "./taskQueue";
import { fetchWithRetry, type FetchFn, type RetryOptions } from "./workerFetch";
import type { HubSibling } from "./hub";
import type { UsdModuleApi, UsdSceneHandle } from "./usdModuleApi";
import type { UsdLoadStats, UsdProgress, UsdSceneMeta, UsdWarning } from "./types";
import { messageOf } from "../../ui/errorMessage";

export const maxComposeRounds = 17;

export interface LoadLayersInput {
  api: Pick<UsdModuleApi, "UsdLoader">;
  rootUrl: string;
  fetchFn: FetchFn;
  retry?: RetryOptions;
  maxConcurrentFetches: number;
  maxLayerBytes: number;
  maxLayers: number;
  maxInstances: number;
  siblings: Promise<{ siblings: HubSibling[]; eager: boolean }>;
  stats: UsdLoadStats;
  warnings: UsdWarning[];
  progress: (progress: UsdProgress) => void;
}

interface Preload {
  url: string;
  started: boolean;
  cancelled: boolean;
  /** The layer path that claimed it: from then on it is that required layer's fetch. */
  claimed?: string;
  charged: number;
  bytes?: Promise<Uint8Array | undefined>;
}

const withoutQuery = (url: string) => url.replace(/[?#].*$/s, "");

function normalizedUrl(url: string): string {
  try {
    return new URL(url).href;
  } catch {
    return url;
  }
}

/** Missing means "not there" (an HTTP answer, a network failure, a refused scheme); the rest fail the load. */
const meansMissing = (error: unknown) =>
  error instanceof TypeError || (error instanceof UsdLoadError && error.status !== undefined);

export async function loadLayers(input: LoadLayersInput): Promise<{
  scene: UsdSceneHandle;
  meta: UsdSceneMeta;
}> {
  const { api, rootUrl, fetchFn, stats, warnings, progress } = input;
  const { maxLayerBytes, maxLayers } = input;
  const rootPath = withoutQuery(rootUrl);
  const loader = new api.UsdLoader();
  const queue = taskQueue(input.maxConcurrentFetches);
  const retry = { ...input.retry, fetchFn };

  const requested = new Set<string>();
  const pending = new Set<Promise<void>>();
  const distinctUrls = new Set<string>();
  const recordedSizes = new Map<string, number>();
  const preloads = new Map<string, Preload>();
  let finished = 0;
  let charged = 0;
  let fatal: unknown;
  let compositionFinished = false;
  let rootNamedOthers: boolean | undefined;
  let listing: { siblings: HubSibling[]; eager: boolean } | undefined;
  let preloading = false;

  const release = (bytes: number) => {
    charged -= bytes;
  };

  const dropPreloads = () => {
    for (const preload of preloads.values()) {
      if (preload.claimed !== undefined) continue;
      preload.cancelled = true;
      release(preload.charged);
      preload.charged = 0;
      preloads.delete(preload.url);
    }
  };

  const chargeRequired = (bytes: number, path: string) => {
    charged += bytes;
    if (charged <= maxLayerBytes) return;
    dropPreloads();
    if (charged > maxLayerBytes)
      throw resourceLimit(`layers exceed maxLayerBytes (${maxLayerBytes} bytes) at ${path}`);
  };

  let made = 0;
  const postLayers = () =>
    progress({ stage: "layers", loaded: finished, total: made, bytes: stats.layerBytes });

  const startPreloads = () => {
    if (preloading || !listing || compositionFinished) return;
    if (!listing.eager && !rootNamedOthers) return;
    preloading = true;
    let sum = 0;
    let started = 0;
    for (const sibling of listing.siblings) {
      if (compositionFinished || started >= maxLayers) break;
      const url = normalizedUrl(sibling.url);
      if (distinctUrls.has(url) || preloads.has(url)) continue;
      sum += sibling.size;
      if (sum > maxLayerBytes) break;
      started++;
      const preload: Preload = {
        url,
        started: false,
        cancelled: false,
        charged: 0,
      };
      preloads.set(url, preload);
      preload.bytes = queue.run(async () => {
        if (preload.cancelled || compositionFinished) return undefined;
        preload.started = true;
        try {
          return await fetchWithRetry(
            sibling.url,
            (bytes) => {
              if (preload.claimed !== undefined) {
                preload.charged += bytes;
                chargeRequired(bytes, preload.claimed);
                return;
              }
              if (preload.cancelled || compositionFinished) throw new Error("preload abandoned");
              if (charged + bytes > maxLayerBytes) throw new Error("preload past the budget");
              charged += bytes;
              preload.charged += bytes;
            },
            retry,
          );
        } catch (error) {
          release(preload.charged);
          preload.charged = 0;
          // A claimed layer past the budget fails the load as its own fetch would; anything else
          // leaves the layer to be fetched again.
          if (preload.claimed !== undefined && isResourceLimit(error)) throw error;
          return undefined;
        }
      }, "later");
    }
  };

  const fetchLayer = async (
    path: string,
    url: string,
    layerCharge: { bytes: number },
  ): Promise<Uint8Array> => {
    const preload = preloads.get(normalizedUrl(url));
    if (preload) {
      preloads.delete(preload.url);
      if (!preload.started) preload.cancelled = true;
      else {
        preload.claimed = path;
        const bytes = await preload.bytes;
        if (bytes) {
          layerCharge.bytes = preload.charged;
          return bytes;
        }
      }
    }
    return queue.run(() =>
      fetchWithRetry(
        url,
        (bytes) => {
          layerCharge.bytes += bytes;
          chargeRequired(bytes, path);
        },
        retry,
      ),
    );
  };

  const addLayer = (path: string, bytes: Uint8Array) => {
    const start = performance.now();
    try {
      return loader.addLayer(path, bytes);
    } catch (error) {
      if (isTrap(error)) throw error;
      const message = messageOf(error);
      warnings.push({ code: "layer-unreadable", message, path });
      loader.markUnavailable(path);
      return [];
    } finally {
      stats.parseMs += performance.now() - start;
    }
  };

  const runRequest = async (path: string, url: string) => {
    const previous = recordedSizes.get(path);
    if (previous !== undefined) {
      release(previous);
      recordedSizes.delete(path);
    }
    const layerCharge = { bytes: 0 };
    const start = performance.now();
    let bytes: Uint8Array;
    try {
      bytes = await fetchLayer(path, url, layerCharge);
    } catch (error) {
      release(layerCharge.bytes);
      if (!meansMissing(error)) throw error;
      if (path === rootPath) {
        const status = error instanceof UsdLoadError ? error.status : undefined;
        throw new UsdLoadError(
          "fetch",
          `could not fetch ${url}${status === undefined ? "" : ` (HTTP ${status})`}`,
          { url, status, cause: error },
        );
      }
      const text = error instanceof Error ? error.message : "";
      warnings.push({
        code: "layer-missing",
        message: `layer not found: ${text || url}`,
        path,
      });
      stats.missing++;
      loader.markUnavailable(path);
      return;
    } finally {
      stats.fetchMs = Math.max(stats.fetchMs, performance.now() - start);
    }
    if (bytes.length > layerCharge.bytes) chargeRequired(bytes.length - layerCharge.bytes, path);
    recordedSizes.set(path, bytes.length);
    stats.layers++;
    stats.layerBytes += bytes.length;
    for (const dependency of addLayer(path, bytes)) request(dependency);
  };

  function request(path: string) {
    if (fatal !== undefined || requested.has(path) || loader.has(path)) return;
    const url = path === rootPath ? rootUrl : path;
    distinctUrls.add(normalizedUrl(withoutQuery(url)));
    if (distinctUrls.size > maxLayers) {
      fatal ??= resourceLimit(`more than maxLayers (${maxLayers}) layer files at ${path}`);
      return;
    }
    requested.add(path);
    made++;
    const task: Promise<void> = runRequest(path, url)
      .catch((error: unknown) => {
        fatal ??= error;
      })
      .finally(() => {
        pending.delete(task);
        finished++;
        if (path === rootPath && rootNamedOthers === undefined) {
          rootNamedOthers = requested.size > 1;
          startPreloads();
        }
        postLayers();
      });
    pending.add(task);
  }

  const waitIdle = async () => {
    while (pending.size > 0 && fatal === undefined) await Promise.race(pending);
    if (fatal !== undefined) throw fatal;
  };

  try {
    void input.siblings.then((found) => {
      listing = found;
      startPreloads();
    });
    request(rootPath);
    await waitIdle();
    if (!loader.has(rootPath)) {
      const warning = warnings.find((w) => w.path === rootPath && w.code === "layer-unreadable");
      throw new UsdLoadError("compose", `could not read ${rootUrl}${warning ? `: ${warning.message}` : ""}`, {
        url: rootUrl,
      });
    }
    for (;;) {
      stats.rounds++;
      progress({ stage: "compose", round: stats.rounds });
      const start = performance.now();
      let missing: string[];
      try {
        missing = loader.compose(rootPath, input.maxInstances);
      } finally {
        stats.composeMs += performance.now() - start;
      }
      if (missing.length === 0) break;
      if (stats.rounds >= maxComposeRounds)
        throw new UsdLoadError("compose", `composition still missing layers: ${missing.join(", ")}`);
      for (const path of missing) {
        requested.delete(path);
        request(path);
      }
      await waitIdle();
    }
    compositionFinished = true;
    const scene = loader.takeScene();
    return { scene, meta: JSON.parse(scene.meta()) as UsdSceneMeta };
  } finally {
    compositionFinished = true;
    dropPreloads();
    loader.free();
  }
}
