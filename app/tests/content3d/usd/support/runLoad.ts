// Runs one worker load in Node with the real USD module and collects what it posts.
import { readFile } from "node:fs/promises";
import * as usdModule from "../../../../src/content3d/usd/usd.wasm.js";
import { runUsdLoad, type RunUsdLoadOptions } from "../../../../src/content3d/usd/runUsdLoad";
import { checkImage, scaledSize } from "../../../../src/content3d/usd/decodeTexture";
import type {
  UsdLoadStats,
  UsdSceneMeta,
  UsdWorkerMessage,
  UsdWorkerRequest,
} from "../../../../src/content3d/usd/types";

let compiled: Promise<WebAssembly.Module> | undefined;
export const wasmModule = () =>
  (compiled ??= readFile(new URL("../../../../src/content3d/usd/usd_wasm.wasm", import.meta.url)).then(
    (bytes) => WebAssembly.compile(bytes),
  ));

/** Node has no image decoding: a stand-in bitmap of the size the worker would make. */
export async function fakeDecode(bytes: Uint8Array, size: number) {
  const header = checkImage(bytes);
  const { width, height } = scaledSize(header.width, header.height, size);
  return { bitmap: { width, height, close() {} } as unknown as ImageBitmap, color: header.color };
}

export interface LoadOutcome {
  messages: UsdWorkerMessage[];
  meta?: UsdSceneMeta;
  stats?: UsdLoadStats;
  error?: Extract<UsdWorkerMessage, { type: "error" }>;
  geometry: Extract<UsdWorkerMessage, { type: "geometry" }>[];
  textures: Extract<UsdWorkerMessage, { type: "texture" }>[];
  warnings: string[];
}

export async function runLoad(
  request: Omit<UsdWorkerRequest, "wasmModule">,
  options: Partial<RunUsdLoadOptions> = {},
): Promise<LoadOutcome> {
  const messages: UsdWorkerMessage[] = [];
  await runUsdLoad({ ...request, wasmModule: await wasmModule() }, (m) => messages.push(m), {
    api: usdModule,
    decode: fakeDecode,
    retry: { sleep: async () => {} },
    ...options,
  });
  const of = <T extends UsdWorkerMessage["type"]>(type: T) =>
    messages.filter((m): m is Extract<UsdWorkerMessage, { type: T }> => m.type === type);
  const stats = of("scene")[0]?.stats;
  return {
    messages,
    meta: of("meta")[0]?.meta,
    stats,
    error: of("error")[0],
    geometry: of("geometry"),
    textures: of("texture"),
    warnings: (stats?.warnings ?? []).map((w) => `${w.code}: ${w.message}`),
  };
}
