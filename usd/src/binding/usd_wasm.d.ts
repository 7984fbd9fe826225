// Types of the USD module's JavaScript face (usd_wasm.js).

/** Instantiates the module once from a compiled WebAssembly.Module; it never fetches or compiles. */
export function initUsdModule(wasmModule: WebAssembly.Module): Promise<void>;

/** The text of the module's last fatal internal error, or undefined. */
export function lastPanic(): string | undefined;

/** Bytes of the module's memory now (0 before initUsdModule). */
export function memoryBytes(): number;

/** The layers added so far and the layers marked unavailable. Call free when done. */
export class UsdLoader {
  constructor();
  /** Reads a layer; answers the locations of the layers it names, to be fetched next. */
  addLayer(location: string, bytes: Uint8Array | ArrayBuffer): string[];
  /** True when that layer was added, directly or inside an added package (not a package's other files). */
  has(location: string): boolean;
  /** Composition goes on without that layer and does not ask for it again. */
  markUnavailable(location: string): void;
  /** Composes the stage; answers the layers still needed, none once the scene is composed. */
  compose(root: string, maxInstances: number): string[];
  /** The composed scene, once compose has answered no more layers. */
  takeScene(): UsdScene;
  free(): void;
}

/** The composed scene: its metadata, then one geometry's arrays at a time, then packaged files. Call free when done. */
export class UsdScene {
  private constructor();
  /** JSON text of the scene's metadata. */
  meta(): string;
  /** JSON text of one geometry's read, the over-budget record, or undefined when it draws nothing. */
  read(geometry: number, triangleBudget: number): string | undefined;
  positions(): Float32Array;
  normals(): Float32Array;
  uvs(set: number): Float32Array;
  colors(): Float32Array;
  indices(): Uint32Array;
  indices16(): Uint16Array;
  /** Reading is over: the arrays are released; meta and packagedFile still work. */
  finish(): void;
  /** The bytes of a file inside a package of the scene, or undefined when it has no such file. */
  packagedFile(location: string, byteBudget: number): Uint8Array | undefined;
  free(): void;
}

declare const createModule: (options?: object) => Promise<unknown>;
export default createModule;
