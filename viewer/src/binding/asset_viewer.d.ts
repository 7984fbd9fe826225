// The asset-viewer module (quillmoor_asset_viewer): reads OBJ, STL, 3MF, PCD, glTF and GLB models
// and draws them with WebGL2 into a canvas. Every failure of a Viewer is raised as a plain string,
// never an Error object.
//
//   const wasm = await WebAssembly.compileStreaming(fetch(wasmUrl));  // once per page
//   const { Viewer } = await instantiateAssetViewer(wasm);            // once per page
//   const viewer = new Viewer(canvas);       // throws "this view has no WebGL2"
//   viewer.load("chair.obj", [["chair.obj", objBytes], ["chair.mtl", mtlBytes]]);
//   viewer.render(canvas.width, canvas.height);   // on demand: after a change, not in a loop
//   viewer.free();                            // then lose the canvas's context

/** A file handed to `load`: its name (the main file's, or the relative path by which the model
 * names it) and its bytes. */
export type ViewerFile = readonly [name: string, bytes: Uint8Array | ArrayBuffer];

/** One model in one canvas. Each viewer makes its own context current before drawing, so any
 * number of viewers share one module instance. */
export interface Viewer {
  /** Reads the model named `name` (its extension, in any case, chooses the reader) with the
   * resources it names, replaces the shown model and frames the camera on it. Fails with "a file
   * needs a path", "<name> not loaded" or the reader's own text; the shown model then stays. */
  load(name: string, files: readonly ViewerFile[]): void;
  /** Turns the camera by a drag of dx, dy CSS pixels. */
  orbit(dx: number, dy: number): void;
  /** Moves the camera by a wheel's vertical delta; a positive delta moves away. */
  zoom(delta: number): void;
  /** Draws one frame of width × height device pixels (sizes below 1 count as 1). */
  render(width: number, height: number): void;
  /** The loaded model's extent along x, y and z; 0, 0, 0 without geometry. */
  size(): [number, number, number];
  /** The loaded model's triangle count. */
  triangles(): number;
  /** Releases the viewer and its GPU resources at once; the viewer is unusable afterwards. A
   * viewer dropped without free is released when it is garbage-collected. */
  free(): void;
}

export interface ViewerConstructor {
  /** Takes the canvas's "webgl2" context. */
  new (canvas: HTMLCanvasElement | OffscreenCanvas): Viewer;
}

export interface AssetViewerModule {
  Viewer: ViewerConstructor;
}

/** Instantiates the module from a WebAssembly.Module compiled once by the page. */
export function instantiateAssetViewer(wasmModule: WebAssembly.Module): Promise<AssetViewerModule>;

/** Emscripten's factory; Node tests pass the module's bytes as `wasmBinary`. */
declare const createAssetViewerModule: (options?: {
  wasmBinary?: ArrayBuffer | Uint8Array;
  instantiateWasm?: (
    imports: WebAssembly.Imports,
    done: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void,
  ) => object;
}) => Promise<AssetViewerModule>;
export default createAssetViewerModule;
