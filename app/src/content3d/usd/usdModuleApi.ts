// The part of the USD module's interface the worker drives; tests may hand in a stand-in loader.
import type * as UsdWasm from "./usd.wasm.js";

export type UsdLoaderHandle = UsdWasm.UsdLoader;
export type UsdSceneHandle = UsdWasm.UsdScene;

export interface UsdModuleApi {
  initUsdModule: typeof UsdWasm.initUsdModule;
  lastPanic: typeof UsdWasm.lastPanic;
  memoryBytes: typeof UsdWasm.memoryBytes;
  UsdLoader: new () => UsdLoaderHandle;
}
