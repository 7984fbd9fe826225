// The Draco and KTX2 loaders with their decoders' WebAssembly compiled on the page thread and
// handed to their workers as compiled modules (see preparedWasm.ts for why). Once disposed, they
// start no worker: a decoder that arrives after its audition closed, or a texture or mesh the
// glTF loader asks for later, would otherwise start one that nothing ends.
import { DRACOLoader } from "three/examples/jsm/loaders/DRACOLoader.js";
import { KTX2Loader } from "three/examples/jsm/loaders/KTX2Loader.js";
import { withPreparedModule } from "./preparedWasm";

/** The Draco loader's own steps: it fetches its script and WebAssembly through `_loadLibrary`,
 * and makes each worker once `_initDecoder` has settled. */
interface DracoSteps {
  _loadLibrary(this: DRACOLoader, url: string, responseType: string): Promise<unknown>;
  _initDecoder(this: DRACOLoader): Promise<void>;
}
const dracoSteps = DRACOLoader.prototype as unknown as Partial<DracoSteps>;

const notExpected = () => new Error("The model decoder is not the expected build.");
const disposedError = () => new Error("The model decoder was closed.");

/** A Draco loader whose worker gets the decoder compiled by the page. */
export class PageCompiledDracoLoader extends DRACOLoader {
  private disposed = false;

  _loadLibrary(url: string, responseType: string): Promise<unknown> {
    if (!dracoSteps._loadLibrary) return Promise.reject(notExpected());
    const loaded = dracoSteps._loadLibrary.call(this, url, responseType);
    return responseType === "arraybuffer"
      ? loaded.then((bytes) => WebAssembly.compile(bytes as ArrayBuffer))
      : loaded.then((script) => withPreparedModule(script as string, "DracoDecoderModule"));
  }

  _initDecoder(): Promise<void> {
    if (!dracoSteps._initDecoder) return Promise.reject(notExpected());
    return dracoSteps._initDecoder.call(this).then(() => {
      if (this.disposed) throw disposedError();
    });
  }

  // The glTF loader starts the decoder's loading early and leaves the promise alone: a loader
  // closed meanwhile must not leave it rejected with nobody listening.
  override preload(): this {
    this._initDecoder().catch(() => {});
    return this;
  }

  override dispose(): this {
    this.disposed = true;
    return super.dispose();
  }
}

/**
 * A KTX2 loader whose workers get the transcoder compiled by the page. Its script must already
 * carry the prepared-module wrapping (`withPreparedModule(…, "BASIS")`).
 */
export class PageCompiledKtx2Loader extends KTX2Loader {
  private compiled: Promise<void> | undefined;
  private disposed = false;

  override init(): Promise<void> {
    this.compiled ??= super.init().then(async () => {
      if (!this.transcoderBinary) throw new Error("The texture transcoder did not load.");
      const module = await WebAssembly.compile(this.transcoderBinary);
      // As the loader's own creator, but a compiled module is posted as is, not transferred.
      this.workerPool.setWorkerCreator(() => {
        const worker = new Worker(this.workerSourceURL);
        worker.postMessage({ type: "init", config: this.workerConfig, transcoderBinary: module });
        return worker;
      });
    });
    // Every transcode waits for this before its worker is made.
    return this.compiled.then(() => {
      if (this.disposed) throw disposedError();
    });
  }

  override dispose(): void {
    this.disposed = true;
    super.dispose();
  }
}
