import { readFileSync } from "node:fs";
import { join } from "node:path";
import { LoadingManager } from "three";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  PageCompiledDracoLoader,
  PageCompiledKtx2Loader,
} from "../../../src/content3d/audition/decoderLoaders";

const libs = join(process.cwd(), "node_modules/three/examples/jsm/libs");
const dataUrl = (type: string, bytes: Buffer) => `data:${type};base64,${bytes.toString("base64")}`;

/** A manager that serves the decoders' files as data addresses, as the page serves them. */
function decoderManager(): LoadingManager {
  const files: Record<string, string> = {
    "draco_wasm_wrapper.js": dataUrl(
      "text/javascript",
      readFileSync(join(libs, "draco/draco_wasm_wrapper.js")),
    ),
    "draco_decoder.wasm": dataUrl("application/wasm", readFileSync(join(libs, "draco/draco_decoder.wasm"))),
    "basis_transcoder.js": dataUrl("text/javascript", Buffer.from("var BASIS = () => {};")),
    "basis_transcoder.wasm": dataUrl(
      "application/wasm",
      readFileSync(join(libs, "basis/basis_transcoder.wasm")),
    ),
  };
  const manager = new LoadingManager();
  manager.setURLModifier((url) => files[url.slice(url.lastIndexOf("/") + 1)] ?? url);
  return manager;
}

/** Each loader and a request that needs its worker. */
const loaders = [
  {
    name: "Draco",
    make: () => new PageCompiledDracoLoader(decoderManager()).setDecoderPath("decoders/"),
    needWorker: (loader: PageCompiledDracoLoader | PageCompiledKtx2Loader) =>
      new Promise((resolve, reject) =>
        (loader as PageCompiledDracoLoader).parse(new ArrayBuffer(16), resolve, reject),
      ),
  },
  {
    name: "KTX2",
    make: () => new PageCompiledKtx2Loader(decoderManager()).setTranscoderPath("decoders/"),
    needWorker: (loader: PageCompiledDracoLoader | PageCompiledKtx2Loader) =>
      (loader as PageCompiledKtx2Loader).init().then(() =>
        // The pool makes its worker for the first message.
        (loader as PageCompiledKtx2Loader).workerPool.postMessage({ type: "transcode" }),
      ),
  },
];

/** Workers made, with the first message each was sent; none runs. */
let started: { url: string; messages: unknown[] }[];
beforeEach(() => {
  started = [];
  vi.stubGlobal(
    "Worker",
    class {
      private record: { url: string; messages: unknown[] };
      constructor(url: string) {
        this.record = { url, messages: [] };
        started.push(this.record);
      }
      postMessage(message: unknown) {
        this.record.messages.push(message);
      }
      terminate() {}
    },
  );
});
afterEach(() => vi.unstubAllGlobals());

describe("decoder loaders", () => {
  it.each(loaders)("the $name worker is sent the decoder compiled, not its bytes", async (case_) => {
    const loader = case_.make();
    void case_.needWorker(loader).catch(() => {});
    // Generous: compiling the decoder takes a while on a busy machine.
    await vi.waitFor(() => expect(started).toHaveLength(1), { timeout: 15_000 });
    const [init] = started[0].messages as Record<string, Record<string, unknown> | unknown>[];
    const sent =
      (init.decoderConfig as Record<string, unknown> | undefined)?.wasmBinary ?? init.transcoderBinary;
    expect(sent).toBeInstanceOf(WebAssembly.Module);
    loader.dispose();
  });

  it.each(loaders)(
    "a disposed $name loader starts no worker, even for a decoder that arrives later",
    async (case_) => {
      const loader = case_.make();
      const pending = case_.needWorker(loader);
      loader.dispose();
      await expect(pending).rejects.toThrow();
      await expect(case_.needWorker(loader)).rejects.toThrow("The model decoder was closed.");
      expect(started).toEqual([]);
    },
  );

  it("a Draco loader closed while its decoder loads for the glTF loader's early start throws nothing unheard", async () => {
    const loader = loaders[0].make() as PageCompiledDracoLoader;
    loader.preload();
    loader.dispose();
    await expect(loaders[0].needWorker(loader)).rejects.toThrow("The model decoder was closed.");
    // An unhandled rejection fails the run; give it the turn in which it would be reported.
    await new Promise((resolve) => setTimeout(resolve));
    expect(started).toEqual([]);
  });
});
