// The USD module's JavaScript face, appended to the generated loader: instantiate once from a
// compiled WebAssembly.Module, then use UsdLoader, UsdScene and lastPanic. Errors of the readers
// and of composition arrive as Error objects carrying their texts.

let usdRuntime = null;
const usdEncoder = new TextEncoder();
const usdDecoder = new TextDecoder();

/** Instantiates the module from a compiled WebAssembly.Module (never fetched or compiled here). */
export async function initUsdModule(wasmModule) {
  if (usdRuntime) return;
  if (!(wasmModule instanceof WebAssembly.Module)) {
    throw new TypeError("initUsdModule needs a compiled WebAssembly.Module");
  }
  usdRuntime = await Module({
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(wasmModule, imports).then((instance) =>
        done(instance, wasmModule),
      );
      return {};
    },
  });
}

function usd() {
  if (!usdRuntime)
    throw new Error(
      "the USD module is not initialised: call initUsdModule first",
    );
  return usdRuntime;
}

function usdAlloc(size) {
  const ptr = usd()._malloc(Math.max(size, 1)) >>> 0;
  if (ptr === 0) throw new Error(`memory allocation of ${size} bytes failed`);
  return ptr;
}

function usdWithText(text, fn) {
  const bytes = usdEncoder.encode(text);
  const ptr = usdAlloc(bytes.length);
  usd().HEAPU8.set(bytes, ptr);
  try {
    return fn(ptr, bytes.length);
  } finally {
    usd()._free(ptr);
  }
}

function usdResultText() {
  const m = usd();
  const ptr = m._usd_result_data() >>> 0;
  const size = m._usd_result_size() >>> 0;
  return usdDecoder.decode(m.HEAPU8.subarray(ptr, ptr + size));
}

/** The text of the module's last fatal internal error, or undefined. */
export function lastPanic() {
  if (!usdRuntime) return undefined;
  const ptr = usdRuntime._usd_last_panic() >>> 0;
  if (ptr === 0) return undefined;
  const heap = usdRuntime.HEAPU8;
  let end = ptr;
  while (heap[end] !== 0) end++;
  return usdDecoder.decode(heap.subarray(ptr, end));
}

/** Bytes of the module's memory now (0 before initUsdModule): the worker reports it when memory runs out. */
export function memoryBytes() {
  return usdRuntime ? usdRuntime.HEAPU8.buffer.byteLength : 0;
}

const usdLoaderRegistry = new FinalizationRegistry((ptr) =>
  usdRuntime._usd_loader_free(ptr),
);

/** The layers added so far and the layers marked unavailable. */
export class UsdLoader {
  #ptr;

  constructor() {
    this.#ptr = usd()._usd_loader_new() >>> 0;
    usdLoaderRegistry.register(this, this.#ptr, this);
  }

  #handle() {
    if (this.#ptr === 0) throw new Error("UsdLoader has been freed");
    return this.#ptr;
  }

  /** Reads a layer; answers the locations of the layers it names, to be fetched next. */
  addLayer(location, bytes) {
    const handle = this.#handle();
    const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    const ptr = usdAlloc(data.length);
    usd().HEAPU8.set(data, ptr);
    // The module owns the bytes from here on.
    const status = usdWithText(location, (loc, size) =>
      usd()._usd_loader_add_layer(handle, loc, size, ptr, data.length),
    );
    const text = usdResultText();
    if (status !== 0) throw new Error(text);
    return text === "" ? [] : text.split("\0");
  }

  /** True when that layer was added, directly or inside an added package (not a package's other files). */
  has(location) {
    const handle = this.#handle();
    return (
      usdWithText(location, (loc, size) =>
        usd()._usd_loader_has(handle, loc, size),
      ) === 1
    );
  }

  /** Composition goes on without that layer and does not ask for it again. */
  markUnavailable(location) {
    const handle = this.#handle();
    usdWithText(location, (loc, size) =>
      usd()._usd_loader_mark_unavailable(handle, loc, size),
    );
  }

  /** Composes the stage; answers the layers still needed, none once the scene is composed. */
  compose(root, maxInstances) {
    const handle = this.#handle();
    const status = usdWithText(root, (loc, size) =>
      usd()._usd_loader_compose(handle, loc, size, maxInstances >>> 0),
    );
    const text = usdResultText();
    if (status !== 0) throw new Error(text);
    return text === "" ? [] : text.split("\0");
  }

  /** The composed scene, once compose has answered no more layers. */
  takeScene() {
    const ptr = usd()._usd_loader_take_scene(this.#handle()) >>> 0;
    if (ptr === 0) throw new Error("compose has not produced a scene");
    return new UsdScene(usdSceneToken, ptr);
  }

  free() {
    if (this.#ptr === 0) return;
    usdLoaderRegistry.unregister(this);
    usd()._usd_loader_free(this.#ptr);
    this.#ptr = 0;
  }
}

const usdSceneRegistry = new FinalizationRegistry((ptr) =>
  usdRuntime._usd_scene_free(ptr),
);
const usdSceneToken = Symbol("UsdScene");

/** The composed scene: its metadata, then one geometry's arrays at a time, then packaged files. */
export class UsdScene {
  #ptr;

  constructor(token, ptr) {
    if (token !== usdSceneToken)
      throw new TypeError("a UsdScene comes from UsdLoader.takeScene");
    this.#ptr = ptr;
    usdSceneRegistry.register(this, ptr, this);
  }

  #handle() {
    if (this.#ptr === 0) throw new Error("UsdScene has been freed");
    return this.#ptr;
  }

  /** JSON text of the scene's metadata. */
  meta() {
    usd()._usd_scene_meta(this.#handle());
    return usdResultText();
  }

  /** JSON text of one geometry's read, the over-budget record, or undefined when it draws nothing. */
  read(geometry, triangleBudget) {
    const status = usd()._usd_scene_read(
      this.#handle(),
      geometry >>> 0,
      triangleBudget >>> 0,
    );
    if (status === 2) return undefined;
    const text = usdResultText();
    if (status !== 0) throw new Error(text);
    return text;
  }

  #array(which, set, View) {
    const m = usd();
    const ptr = m._usd_scene_array(this.#handle(), which, set >>> 0) >>> 0;
    if (ptr === 0) throw new Error(usdResultText());
    const count = m._usd_array_count() >>> 0;
    return new View(m.HEAPU8.buffer, ptr, count).slice();
  }

  positions() {
    return this.#array(0, 0, Float32Array);
  }

  normals() {
    return this.#array(1, 0, Float32Array);
  }

  uvs(set) {
    return this.#array(2, set, Float32Array);
  }

  colors() {
    return this.#array(3, 0, Float32Array);
  }

  indices() {
    return this.#array(4, 0, Uint32Array);
  }

  indices16() {
    const wide = this.#array(4, 0, Uint32Array);
    for (let i = 0; i < wide.length; i++)
      if (wide[i] > 0xffff)
        throw new Error(
          "an index does not fit in 16 bits: use indices() for 65536 vertices or more",
        );
    return Uint16Array.from(wide);
  }

  /** Reading is over: the arrays are released; meta and packagedFile still work. */
  finish() {
    usd()._usd_scene_finish(this.#handle());
  }

  /** The bytes of a file inside a package of the scene, or undefined when it has no such file. */
  packagedFile(location, byteBudget) {
    const handle = this.#handle();
    const status = usdWithText(location, (loc, size) =>
      usd()._usd_scene_packaged_file(handle, loc, size, Number(byteBudget)),
    );
    if (status === 2) return undefined;
    if (status !== 0) throw new Error(usdResultText());
    const m = usd();
    const ptr = m._usd_bytes_data() >>> 0;
    return m.HEAPU8.slice(ptr, ptr + (m._usd_array_count() >>> 0));
  }

  free() {
    if (this.#ptr === 0) return;
    usdSceneRegistry.unregister(this);
    usd()._usd_scene_free(this.#ptr);
    this.#ptr = 0;
  }
}
