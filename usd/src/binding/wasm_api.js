// The USD module's JavaScript face, appended to the generated loader: instantiate once from a
// compiled WebAssembly.Module, then use UsdLoader and lastPanic. Errors of the readers arrive as
// Error objects carrying their texts.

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

  free() {
    if (this.#ptr === 0) return;
    usdLoaderRegistry.unregister(this);
    usd()._usd_loader_free(this.#ptr);
    this.#ptr = 0;
  }
}
