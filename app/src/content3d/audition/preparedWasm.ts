// In the desktop window's WebKit, three.js's Draco and Basis decoders never finished starting in
// their workers when each compiled its own WebAssembly (no answer, no error). The page compiles each
// decoder's WebAssembly itself and posts the compiled module; the worker only instantiates it,
// which settles there.

/**
 * Runs in the decoder's worker: wraps an Emscripten module factory so that a `wasmBinary` that is
 * an already compiled `WebAssembly.Module` is instantiated through the factory's
 * `instantiateWasm` hook instead of being compiled again. Bytes pass through unchanged. Kept free
 * of outside names: its source text is appended to the decoder's script.
 */
export function usePreparedModule<Options extends object, Result>(
  factory: (options: Options) => Result,
): (options: Options) => Result {
  return (options) => {
    const settings = options as {
      wasmBinary?: unknown;
      instantiateWasm?: (
        imports: WebAssembly.Imports,
        receive: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void,
      ) => object;
    };
    const module = settings.wasmBinary;
    if (module instanceof WebAssembly.Module) {
      delete settings.wasmBinary;
      settings.instantiateWasm = (imports, receive) => {
        WebAssembly.instantiate(module, imports).then(
          (instance) => receive(instance, module),
          (error: unknown) => {
            // Thrown outside the promise so that the worker reports it as its error.
            setTimeout(() => {
              throw error;
            });
          },
        );
        return {};
      };
    }
    return factory(options);
  };
}

/** The decoder's script followed by the wrapping of its factory, a global named `factoryName`. */
export function withPreparedModule(script: string, factoryName: string): string {
  return `${script}\n;${factoryName} = (${usePreparedModule.toString()})(${factoryName});\n`;
}
