// The USD module, compiled once per URL for every load of the page.
import { UsdLoadError } from "./loadError";
import { messageOf } from "../../ui/errorMessage";

const compiled = new Map<string, Promise<WebAssembly.Module>>();

export const defaultWasmUrl = () => new URL("./usd_wasm.wasm", import.meta.url).href;

async function compile(url: string): Promise<WebAssembly.Module> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const type = response.headers.get("content-type") ?? "";
  return type.startsWith("application/wasm")
    ? WebAssembly.compileStreaming(response)
    : WebAssembly.compile(await response.arrayBuffer());
}

export function compileUsdModule(url: string | URL = defaultWasmUrl()): Promise<WebAssembly.Module> {
  const key = String(url);
  let module = compiled.get(key);
  if (!module) {
    module = compile(key).catch((error: unknown) => {
      compiled.delete(key);
      const text = messageOf(error);
      throw new UsdLoadError("worker", `could not load the WASM module from ${key}: ${text}`, {
        cause: error,
      });
    });
    compiled.set(key, module);
  }
  return module;
}
