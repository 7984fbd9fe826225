import { readFileSync } from "node:fs";
import { join } from "node:path";
import { createContext, runInContext } from "node:vm";
import { describe, expect, it } from "vitest";
import { withoutDynamicCode } from "../../../src/content3d/audition/basisTranscoderScript";
import { withPreparedModule } from "../../../src/content3d/audition/preparedWasm";

const libs = join(process.cwd(), "node_modules/three/examples/jsm/libs");
const decoders = [
  {
    name: "Draco decoder",
    factory: "DracoDecoderModule",
    script: readFileSync(join(libs, "draco/draco_wasm_wrapper.js"), "utf8"),
    wasm: readFileSync(join(libs, "draco/draco_decoder.wasm")),
    // The worker waits for this callback (the factory's own promise is not awaited there).
    start: (factory: Factory, options: Options) =>
      new Promise<Started>((resolve) => factory({ ...options, onModuleLoaded: resolve })),
    works: (started: Started) => typeof started.Decoder === "function",
  },
  {
    name: "Basis transcoder",
    factory: "BASIS",
    script: withoutDynamicCode(readFileSync(join(libs, "basis/basis_transcoder.js"), "utf8")),
    wasm: readFileSync(join(libs, "basis/basis_transcoder.wasm")),
    start: (factory: Factory, options: Options) =>
      new Promise<Started>((resolve) => {
        const module: Options = { ...options, onRuntimeInitialized: () => resolve(module as Started) };
        factory(module);
      }),
    works: (started: Started) => {
      (started.initializeBasis as () => void)();
      return typeof started.KTX2File === "function";
    },
  },
];

type Options = Record<string, unknown>;
type Started = Record<string, unknown>;
type Factory = (options: Options) => unknown;

/**
 * Runs a decoder's script as its worker would where compiling WebAssembly from bytes never
 * settles (as in the desktop window's blob workers): only instantiating a compiled module works.
 * Counts the compiles from bytes asked for.
 */
function inWorkerThatCannotCompile(script: string, factoryName: string) {
  const attempts = { fromBytes: 0 };
  const never = () => {
    attempts.fromBytes += 1;
    return new Promise(() => {});
  };
  const wasm = {
    ...WebAssembly,
    Module: WebAssembly.Module,
    Instance: WebAssembly.Instance,
    Memory: WebAssembly.Memory,
    Table: WebAssembly.Table,
    compile: never,
    compileStreaming: never,
    instantiateStreaming: never,
    instantiate: (source: unknown, imports?: WebAssembly.Imports) =>
      source instanceof WebAssembly.Module ? WebAssembly.instantiate(source, imports) : never(),
  };
  const context = createContext(
    { WebAssembly: wasm, console, Uint8Array, TextDecoder, setTimeout },
    { codeGeneration: { strings: false, wasm: true } },
  );
  runInContext(withPreparedModule(script, factoryName), context);
  return { factory: runInContext(factoryName, context) as Factory, attempts };
}

describe("decoders handed a module compiled by the page", () => {
  it.each(decoders)("the $name starts from the compiled module without compiling", async (decoder) => {
    const { factory, attempts } = inWorkerThatCannotCompile(decoder.script, decoder.factory);
    const module = await WebAssembly.compile(decoder.wasm);
    const started = await decoder.start(factory, { wasmBinary: module });
    expect(decoder.works(started)).toBe(true);
    expect(attempts.fromBytes).toBe(0);
  });

  it.each(decoders)("the $name given bytes still compiles them itself", async (decoder) => {
    const { factory, attempts } = inWorkerThatCannotCompile(decoder.script, decoder.factory);
    void decoder.start(factory, { wasmBinary: new Uint8Array(decoder.wasm).buffer });
    await new Promise((resolve) => setTimeout(resolve));
    expect(attempts.fromBytes).toBe(1);
  });

  it("leaves a factory's own instantiation hook alone when given bytes", () => {
    const context = createContext({ WebAssembly });
    runInContext("var made = (options) => options;", context);
    runInContext(withPreparedModule("", "made"), context);
    const hook = () => ({});
    const options = runInContext("made", context)({ wasmBinary: new ArrayBuffer(8), instantiateWasm: hook });
    expect(options.instantiateWasm).toBe(hook);
    expect(options.wasmBinary).toBeInstanceOf(ArrayBuffer);
  });
});
