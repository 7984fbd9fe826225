// The asset-viewer module, compiled and instantiated once per page on first use; later viewers
// reuse it. A failed start is not kept, so the next viewer tries again.
import { instantiateAssetViewer, type AssetViewerModule } from "./viewer/asset_viewer.wasm.js";
import wasmUrl from "./viewer/quillmoor_asset_viewer.wasm?url";

let loading: Promise<AssetViewerModule> | undefined;

async function compileModule(): Promise<WebAssembly.Module> {
  const response = await fetch(wasmUrl);
  if (!response.ok) throw new Error(`The model viewer could not be loaded (${response.status}).`);
  // Streaming compilation needs the WebAssembly content type; a server without it still works.
  if (response.headers.get("content-type")?.startsWith("application/wasm")) {
    return WebAssembly.compileStreaming(response);
  }
  return WebAssembly.compile(await response.arrayBuffer());
}

export function loadAssetViewerModule(): Promise<AssetViewerModule> {
  loading ??= compileModule()
    .then(instantiateAssetViewer)
    .catch((error: unknown) => {
      loading = undefined;
      throw error;
    });
  return loading;
}
