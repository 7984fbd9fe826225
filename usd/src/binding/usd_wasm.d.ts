// Types of the USD module's JavaScript face (usd_wasm.js).

/** Instantiates the module once from a compiled WebAssembly.Module; it never fetches or compiles. */
export function initUsdModule(wasmModule: WebAssembly.Module): Promise<void>;

/** The text of the module's last fatal internal error, or undefined. */
export function lastPanic(): string | undefined;

/** The layers added so far and the layers marked unavailable. Call free when done. */
export class UsdLoader {
  constructor();
  /** Reads a layer; answers the locations of the layers it names, to be fetched next. */
  addLayer(location: string, bytes: Uint8Array | ArrayBuffer): string[];
  /** True when that layer was added, directly or inside an added package (not a package's other files). */
  has(location: string): boolean;
  /** Composition goes on without that layer and does not ask for it again. */
  markUnavailable(location: string): void;
  free(): void;
}

declare const createModule: (options?: object) => Promise<unknown>;
export default createModule;
