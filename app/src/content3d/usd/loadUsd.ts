// The page side of a USD load: one worker per load, its messages built into a three.js group.
import type { Group } from "three";
import { buildUsdScene, type UsdSceneBuilder, type UsdSceneInfo } from "./buildUsdScene";
import { compileUsdModule, defaultWasmUrl } from "./compileUsdModule";
import { localUrl, normalizeFiles, normalizeProjectPath } from "./localFiles";
import { UsdLoadError } from "./loadError";
import { bitmapSources, pageBitmap } from "./pageBitmap";
import { monotonicProgress } from "./progressFraction";
import { outOfMemoryWords } from "./workerErrorRecord";
import type {
  UsdFiles,
  UsdLoadLimits,
  UsdProgress,
  UsdSceneMeta,
  UsdWorkerMessage,
  UsdWorkerRequest,
} from "./types";
import { messageOf } from "../../ui/errorMessage";

export interface UsdLoadOptions extends UsdLoadLimits {
  files?: UsdFiles;
  onProgress?: (progress: UsdProgress & { fraction: number }) => void;
  signal?: AbortSignal;
  wasmUrl?: string | URL;
  workerUrl?: string | URL;
  /** The viewer's early-show hook: the root as soon as the metadata has come. */
  onMeta?: (root: Group, meta: UsdSceneMeta) => void;
  /** The viewer's redraw hook: a texture (or its fallback) has just been put on the scene. */
  onTextureApplied?: () => void;
}

export interface UsdLoadResult {
  root: Group;
  info: UsdSceneInfo;
  complete: Promise<{ textures: number; failed: number }>;
  dispose(): void;
}

const limitKeys = [
  "maxTextureSize",
  "textures",
  "maxConcurrentFetches",
  "maxLayerBytes",
  "maxTextureBytes",
  "maxLayers",
  "maxInstances",
  "maxTriangles",
] as const;

type TextureMessage = Extract<UsdWorkerMessage, { type: "texture" }>;

const workerFailed = (what: string, error: unknown) =>
  new UsdLoadError("worker", `${what}: ${messageOf(error)}`, { cause: error });

const buildFailed = (error: unknown) => workerFailed("could not build the scene", error);

const abortedError = (signal: AbortSignal) =>
  new UsdLoadError("aborted", "the load was aborted", { cause: signal.reason });

export const startUsdWorker = (url?: string | URL) =>
  url === undefined
    ? new Worker(new URL("./usd.worker.ts", import.meta.url), { type: "module" })
    : new Worker(url, { type: "module" });

/** Resolves `promise`, or rejects as aborted when `signal` aborts first. */
function untilAborted<T>(promise: Promise<T>, signal?: AbortSignal): Promise<T> {
  if (!signal) return promise;
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(abortedError(signal));
    if (signal.aborted) return onAbort();
    signal.addEventListener("abort", onAbort, { once: true });
    promise.then(resolve, reject).finally(() => signal.removeEventListener("abort", onAbort));
  });
}

function rootUrlOf(url: string, files: UsdFiles | undefined) {
  if (!files) return { url: new URL(url, globalThis.location?.href).href };
  const normalized = normalizeFiles(files);
  const path = normalizeProjectPath(url);
  if (!Object.hasOwn(normalized, path))
    throw new UsdLoadError("fetch", `the root layer ${url} is not in files`, {
      url,
      status: 404,
    });
  return { url: localUrl(path), files: normalized };
}

export async function loadUsd(url: string, options: UsdLoadOptions = {}): Promise<UsdLoadResult> {
  const { signal } = options;
  const fetches = options.maxConcurrentFetches;
  if (fetches !== undefined && !(Number.isInteger(fetches) && fetches > 0))
    throw new RangeError(`maxConcurrentFetches must be a positive integer, got ${fetches}`);
  if (signal?.aborted) throw abortedError(signal);
  if (typeof Worker === "undefined")
    throw new UsdLoadError("worker", "loading needs Web Workers: call loadUsd in a browser");
  const root = rootUrlOf(url, options.files);
  const wasmModule = await untilAborted(compileUsdModule(options.wasmUrl ?? defaultWasmUrl()), signal);
  if (signal?.aborted) throw abortedError(signal);

  let worker: Worker;
  try {
    worker = startUsdWorker(options.workerUrl);
  } catch (error) {
    throw workerFailed("could not start the worker", error);
  }

  return new Promise<UsdLoadResult>((resolveLoad, rejectLoad) => {
    let builder: UsdSceneBuilder | undefined;
    let handedOut = false;
    let finished = false;
    let textures = 0;
    let failed = 0;
    let settleComplete!: (error?: unknown) => void;
    const complete = new Promise<{ textures: number; failed: number }>((resolve, reject) => {
      settleComplete = (error) => (error === undefined ? resolve({ textures, failed }) : reject(error));
    });
    // A caller that never waits for the textures must not see an unhandled rejection.
    complete.catch(() => {});
    const fraction = monotonicProgress();
    // Textures apply in their order of arrival as soon as their copies on the page are made, and
    // their progress is passed on after them: every texture that came before a frame is then drawn
    // by that frame, so a redraw of the whole scene is paid once for all of them, not once each.
    let textureQueue = Promise.resolve();
    const sources = bitmapSources();

    const finish = (error?: unknown) => {
      if (finished) return;
      finished = true;
      worker.terminate();
      signal?.removeEventListener("abort", onAbort);
      if (error !== undefined) {
        rejectLoad(error);
        if (!handedOut) {
          builder?.dispose();
          sources.closeAll();
        }
      }
      settleComplete(error);
    };
    const onAbort = () => finish(abortedError(signal!));
    signal?.addEventListener("abort", onAbort, { once: true });

    const result = (): UsdLoadResult => ({
      root: builder!.root,
      info: builder!.info,
      complete,
      dispose: () => {
        if (!finished) finish(new UsdLoadError("aborted", "the load was aborted"));
        builder?.dispose();
        sources.closeAll();
      },
    });

    const applyTexture = async (
      scene: UsdSceneBuilder,
      message: TextureMessage,
      copy?: Promise<{ bitmap: ImageBitmap } | { error: string }>,
    ) => {
      const outcome = await copy;
      const source = "bitmap" in message ? message.bitmap : undefined;
      const copied = outcome && "bitmap" in outcome ? outcome.bitmap : undefined;
      // Only a copy in use keeps its source open.
      if (source && (finished || !copied)) sources.close(source);
      if (finished) {
        copied?.close();
        return;
      }
      if (copied && "color" in message) {
        scene.applyTexture(message.path, copied, message.color);
        textures++;
        return;
      }
      scene.textureFailed(message.path);
      failed++;
      const text = outcome && "error" in outcome ? outcome.error : "error" in message ? message.error : "";
      scene.info.warnings.push({ code: "texture-failed", message: text, path: message.path });
    };

    const handle = (message: UsdWorkerMessage) => {
      if (message.type === "progress") {
        const report = () =>
          options.onProgress?.({ ...message.progress, fraction: fraction(message.progress) });
        if (message.progress.stage !== "textures") report();
        else
          textureQueue = textureQueue
            .then(() => void (finished || report()))
            .catch((error: unknown) => finish(buildFailed(error)));
        return;
      }
      if (message.type === "meta") {
        if (signal?.aborted) return finish(abortedError(signal));
        builder = buildUsdScene(message.meta, options.textures ?? "preview");
        options.onMeta?.(builder.root, message.meta);
        return;
      }
      if (message.type === "error")
        return finish(
          new UsdLoadError(message.code as UsdLoadError["code"], message.message, {
            url: message.url,
            status: message.status,
          }),
        );
      if (message.type === "done") {
        // The textures still being copied count before the load is complete.
        void textureQueue.then(() => finish());
        return;
      }
      if (!builder) throw new Error("the worker sent the scene before its metadata");
      if (message.type === "geometry") builder.addGeometry(message.index, message.meta, message.arrays);
      else if (message.type === "scene") {
        const { warnings, ...stats } = message.stats;
        builder.info.stats = stats;
        builder.info.warnings.push(...warnings);
        handedOut = true;
        resolveLoad(result());
      } else if (message.type === "texture") {
        const scene = builder;
        // Settled at once: the copy may fail while earlier textures are still being copied.
        let copy: Promise<{ bitmap: ImageBitmap } | { error: string }> | undefined;
        if ("bitmap" in message) {
          sources.keep(message.bitmap);
          copy = pageBitmap(message.bitmap).then(
            (bitmap) => ({ bitmap }),
            (error: unknown) => ({ error: messageOf(error) }),
          );
        }
        textureQueue = textureQueue
          .then(() => applyTexture(scene, message, copy))
          .then(() => options.onTextureApplied?.())
          .catch((error: unknown) => finish(buildFailed(error)));
      }
    };

    worker.onmessage = (event: MessageEvent<UsdWorkerMessage>) => {
      const message = event.data;
      if (finished) {
        if (message?.type === "texture" && "bitmap" in message) message.bitmap.close();
        return;
      }
      try {
        handle(message);
      } catch (error) {
        if (message?.type === "texture" && "bitmap" in message) message.bitmap.close();
        finish(buildFailed(error));
      }
    };
    worker.onerror = (event: ErrorEvent) => {
      event.preventDefault();
      const text = event.message || "the worker failed";
      finish(
        outOfMemoryWords.test(text)
          ? new UsdLoadError("compose", `scene too large to load: ran out of memory: ${text}`)
          : new UsdLoadError("worker", text),
      );
    };

    const request: UsdWorkerRequest = { url: root.url, wasmModule };
    for (const key of limitKeys)
      if (options[key] !== undefined) Object.assign(request, { [key]: options[key] });
    if (root.files) request.files = root.files;
    try {
      worker.postMessage(request);
    } catch (error) {
      // A request the browser cannot hand over (a file it cannot copy) ends the load and its worker.
      finish(workerFailed("could not hand the request to the worker", error));
    }
  });
}
