// One asset viewer on one canvas, outside React: gathers the model's files, loads them into a module
// Viewer, draws frames on demand only (never in a loop, never hidden or off screen), turns and
// zooms with the pointer, and releases the GPU context at once when disposed.
import type { Viewer } from "./viewer/asset_viewer.wasm.js";
import { loadAssetViewerModule } from "./assetViewerModule";
import { loadProjectModelFiles } from "./loadProjectModelFiles";
import type { ModelFacts } from "./modelFacts";
import { pathName } from "./modelPaths";

export interface AssetViewerEvents {
  onLoaded: (facts: ModelFacts) => void;
  /** With an error of the file gathering, or the module's plain text, which reads as a generic
   * decode failure. */
  onFailed: (failure: unknown) => void;
}

const maxPixelRatio = 2;

export class AssetViewerSession {
  private readonly abort = new AbortController();
  private viewer: Viewer | undefined;
  private frame = 0;
  private visible = false;
  private drag: { pointer: number; x: number; y: number } | undefined;
  private readonly cleanups: (() => void)[] = [];
  private disposed = false;

  constructor(
    private readonly canvas: HTMLCanvasElement,
    private readonly projectId: string,
    private readonly path: string,
    private readonly events: AssetViewerEvents,
  ) {
    this.watch();
    void this.load();
  }

  private async load(): Promise<void> {
    try {
      const files = await loadProjectModelFiles(this.projectId, this.path, this.abort.signal);
      if (this.disposed) return;
      const { Viewer } = await loadAssetViewerModule();
      if (this.disposed) return;
      this.viewer = new Viewer(this.canvas);
      this.viewer.load(pathName(this.path), files);
      if (this.disposed) return;
      this.events.onLoaded({ triangles: this.viewer.triangles(), size: this.viewer.size() });
      this.requestFrame();
    } catch (failure) {
      if (!this.disposed) this.events.onFailed(failure);
    }
  }

  private requestFrame = (): void => {
    if (this.frame !== 0 || document.hidden || !this.visible || this.viewer === undefined) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.draw();
    });
  };

  private cancelFrame(): void {
    if (this.frame !== 0) cancelAnimationFrame(this.frame);
    this.frame = 0;
  }

  private draw(): void {
    if (this.viewer === undefined) return;
    const ratio = Math.min(window.devicePixelRatio || 1, maxPixelRatio);
    const width = Math.round(this.canvas.clientWidth * ratio);
    const height = Math.round(this.canvas.clientHeight * ratio);
    if (width > 0 && height > 0 && (width !== this.canvas.width || height !== this.canvas.height)) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
    try {
      this.viewer.render(this.canvas.width, this.canvas.height);
    } catch (failure) {
      this.events.onFailed(failure);
    }
  }

  private endDrag(): void {
    if (this.drag === undefined) return;
    if (this.canvas.hasPointerCapture(this.drag.pointer)) {
      this.canvas.releasePointerCapture(this.drag.pointer);
    }
    this.drag = undefined;
  }

  /** Stops drawing while nobody can see the canvas. */
  private hide(): void {
    this.cancelFrame();
    this.endDrag();
  }

  private listen<K extends keyof HTMLElementEventMap>(
    target: HTMLElement,
    type: K,
    handler: (event: HTMLElementEventMap[K]) => void,
    options?: AddEventListenerOptions,
  ): void {
    target.addEventListener(type, handler, options);
    this.cleanups.push(() => target.removeEventListener(type, handler, options));
  }

  private watch(): void {
    const { canvas } = this;
    const resize = new ResizeObserver(this.requestFrame);
    resize.observe(canvas);
    const intersection = new IntersectionObserver((entries) => {
      const entry = entries[entries.length - 1];
      this.visible = entry.isIntersecting;
      if (this.visible) this.requestFrame();
      else this.hide();
    });
    intersection.observe(canvas);
    const visibility = () => (document.hidden ? this.hide() : this.requestFrame());
    document.addEventListener("visibilitychange", visibility);
    window.addEventListener("resize", this.requestFrame);
    this.cleanups.push(
      () => resize.disconnect(),
      () => intersection.disconnect(),
      () => document.removeEventListener("visibilitychange", visibility),
      () => window.removeEventListener("resize", this.requestFrame),
    );

    this.listen(canvas, "pointerdown", (event) => {
      this.drag = { pointer: event.pointerId, x: event.clientX, y: event.clientY };
      canvas.setPointerCapture(event.pointerId);
    });
    this.listen(canvas, "pointermove", (event) => {
      if (this.drag === undefined || event.pointerId !== this.drag.pointer) return;
      const dx = event.clientX - this.drag.x;
      const dy = event.clientY - this.drag.y;
      this.drag.x = event.clientX;
      this.drag.y = event.clientY;
      this.viewer?.orbit(dx, dy);
      this.requestFrame();
    });
    for (const end of ["pointerup", "pointercancel", "lostpointercapture"] as const) {
      this.listen(canvas, end, () => this.endDrag());
    }
    this.listen(
      canvas,
      "wheel",
      (event) => {
        event.preventDefault();
        this.viewer?.zoom(event.deltaY);
        this.requestFrame();
      },
      { passive: false },
    );
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.abort.abort();
    this.cancelFrame();
    this.endDrag();
    for (const cleanup of this.cleanups.splice(0)) cleanup();
    if (this.viewer !== undefined) {
      this.viewer.free();
      this.viewer = undefined;
      this.canvas.getContext("webgl2")?.getExtension("WEBGL_lose_context")?.loseContext();
    }
  }
}
