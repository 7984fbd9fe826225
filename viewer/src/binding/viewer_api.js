// Instantiating the module from a WebAssembly.Module that the page compiled once.

/** Resolves to the module's runtime, whose Viewer class draws models into canvases. */
export function instantiateAssetViewer(wasmModule) {
  if (!(wasmModule instanceof WebAssembly.Module)) {
    return Promise.reject(
      new TypeError("instantiateAssetViewer needs a compiled WebAssembly.Module"),
    );
  }
  return new Promise((resolve, reject) => {
    createAssetViewerModule({
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(wasmModule, imports).then(
          (instance) => done(instance, wasmModule),
          reject,
        );
        return {};
      },
    }).then(resolve, reject);
  });
}
