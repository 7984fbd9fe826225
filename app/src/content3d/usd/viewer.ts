// The USD viewer: one scene at a time in a three.js view that renders only when something changed.
import {
  Box3,
  Color,
  DirectionalLight,
  HemisphereLight,
  NeutralToneMapping,
  PerspectiveCamera,
  Scene,
  SRGBColorSpace,
  Vector2,
  WebGLRenderer,
  type Group,
  type Object3D,
  type Texture,
  type ColorRepresentation,
} from "three";
import { OrbitControls } from "three/examples/jsm/controls/OrbitControls.js";
import { arrivalFrames } from "./arrivalFrames";
import { finiteBox } from "./finiteBox";
import { fitCameraToBox } from "./fitCameraToBox";
import { framePacing } from "./framePacing";
import { UsdLoadError } from "./loadError";
import { loadUsd, type UsdLoadOptions, type UsdLoadResult } from "./loadUsd";
import { prefilterRoomHere, prefilterRoomInWorker, roomPlaceholder } from "./roomEnvironment";
import { textureUploads } from "./textureUploads";
import { messageOf } from "../../ui/errorMessage";

export interface UsdViewerOptions {
  background?: ColorRepresentation;
  onContextLost?: () => void;
  onContextRestored?: (reload: Promise<UsdLoadResult> | undefined) => void;
}

export interface UsdViewerCapture {
  type?: string;
  quality?: number;
  width?: number;
  height?: number;
}

export interface UsdViewer {
  renderer: WebGLRenderer;
  scene: Scene;
  camera: PerspectiveCamera;
  controls: OrbitControls;
  requestRender(): void;
  load(url: string, options?: UsdLoadOptions): Promise<UsdLoadResult>;
  toBlob(options?: UsdViewerCapture): Promise<Blob>;
  clear(): void;
  frame(object?: Object3D): void;
  dispose(): void;
}

const zoomIn = 0.8;
const zoomOut = 1.25;

function contentSize(container: HTMLElement) {
  const style = getComputedStyle(container);
  const width =
    container.clientWidth - parseFloat(style.paddingLeft || "0") - parseFloat(style.paddingRight || "0");
  const height =
    container.clientHeight - parseFloat(style.paddingTop || "0") - parseFloat(style.paddingBottom || "0");
  return width > 0 && height > 0 ? { width, height } : { width: 800, height: 600 };
}

/** Upload tasks that a frame owed for anything but pictures waits for at most. */
const maxUploadsWhileOwed = 3;

export function createViewer(container: HTMLElement, options: UsdViewerOptions = {}): UsdViewer {
  const canvas = document.createElement("canvas");
  canvas.style.display = "block";
  canvas.tabIndex = 0;
  container.append(canvas);
  let renderer: WebGLRenderer;
  try {
    renderer = new WebGLRenderer({ canvas, antialias: true, alpha: true });
  } catch (error) {
    canvas.remove();
    const text = messageOf(error);
    throw new UsdLoadError("webgl", `WebGL is not available: ${text}`, { cause: error });
  }
  // Reading a new program's compile status makes the page wait until the graphics process has done
  // all the work queued before it (a whole frame of a large scene); development builds keep the check
  // to name a broken shader.
  renderer.debug.checkShaderErrors = import.meta.env?.DEV === true;
  renderer.setPixelRatio(Math.min(globalThis.devicePixelRatio || 1, 2));
  renderer.outputColorSpace = SRGBColorSpace;
  renderer.toneMapping = NeutralToneMapping;

  const scene = new Scene();
  scene.background = options.background === undefined ? null : new Color(options.background);
  let environment: Texture | undefined;
  // A worker makes the room once the first scene is drawn: started earlier, it competes with the
  // scene's load for the same renderer. Where no worker can draw, the page makes it. Until then a
  // black room of the same size stands in: the lights alone show the scene, and the programs are
  // already the room's when it comes.
  const placeholder = roomPlaceholder();
  scene.environment = placeholder;
  let roomMaker: "worker" | "page" = "worker";
  let roomRequest: AbortController | undefined;
  let roomAsked = false;
  const showEnvironment = (texture: Texture) => {
    environment?.dispose();
    environment = texture;
    scene.environment = texture;
    texturesChanged();
  };
  const makeEnvironment = () => {
    roomRequest?.abort();
    const request = (roomRequest = new AbortController());
    roomMaker = "worker";
    void prefilterRoomInWorker(request.signal).then((texture) => {
      if (request.signal.aborted || disposed) return texture?.dispose();
      roomRequest = undefined;
      if (texture) return showEnvironment(texture);
      roomMaker = "page";
      requestRender();
    });
  };
  const ensureEnvironment = () => {
    if (!environment && roomMaker === "page" && !disposed && !contextLost)
      showEnvironment(prefilterRoomHere(renderer));
  };
  scene.add(new HemisphereLight(0xffffff, 0x444444, 0.6));
  const sun = new DirectionalLight(0xffffff, 1.2);
  sun.position.set(3, 5, 4);
  scene.add(sun);

  const camera = new PerspectiveCamera(40, 4 / 3, 0.01, 1000);
  camera.position.set(2, 1.5, 2);
  const controls = new OrbitControls(camera, canvas);
  controls.enableDamping = true;
  controls.listenToKeyEvents(canvas);

  let current: UsdLoadResult | undefined;
  let earlyRoot: Group | undefined;
  let loading: AbortController | undefined;
  let last: { url: string; options: UsdLoadOptions } | undefined;
  let disposed = false;
  let contextLost = false;
  let framePending = false;

  // A frame starts only once the graphics process has run the one before: a new program's state
  // or a large upload asked for behind a frame still drawing would hold the page until that frame is
  // done (seconds for a large scene drawn in software). Without fences frames go out at once.
  const context = renderer.getContext();
  const gl =
    typeof WebGL2RenderingContext !== "undefined" && context instanceof WebGL2RenderingContext
      ? context
      : undefined;
  let drawing: WebGLSync | null = null;
  const previousDrawn = () => {
    if (!gl || !drawing) return true;
    if (gl.getSyncParameter(drawing, gl.SYNC_STATUS) !== gl.SIGNALED) return false;
    gl.deleteSync(drawing);
    drawing = null;
    return true;
  };

  const fence = () => {
    if (!gl || drawing) return;
    drawing = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl.flush();
  };

  let sceneShown = false;
  // A frame owed for anything but pictures (geometry, the camera, a resize) waits for only a few
  // upload tasks; it then uploads the rest itself.
  let drawOwed = false;
  let uploadsWhileOwed = 0;
  const pacing = framePacing();
  const draw = () => {
    framePending = false;
    drawOwed = false;
    uploadsWhileOwed = 0;
    if (disposed || contextLost) return;
    if (controls.update()) requestRender();
    const drawn = pacing.started();
    arrivals.drawn();
    renderer.render(scene, camera);
    fence();
    // After the task that drew: a browser compositing in software reads the canvas back at its end.
    setTimeout(drawn);
    if (sceneShown && !roomAsked) {
      roomAsked = true;
      setTimeout(() => disposed || makeEnvironment());
    }
    if (sceneShown && !environment && roomMaker === "page") setTimeout(ensureEnvironment);
  };
  // The programs a frame needs are compiled first, off the page's thread where the browser can say
  // when they are ready: a frame that waited for its compiles would hold the page for seconds.
  // Without that extension compiling first gains nothing, and the frame is drawn at once.
  const compilesInParallel = renderer.extensions.has("KHR_parallel_shader_compile");
  const nextFrame = () =>
    requestAnimationFrame(() => {
      if (disposed || contextLost) {
        framePending = false;
        return;
      }
      // The last frame still drawing, or a long one still resting: the frame stays pending, and
      // what arrives meanwhile is drawn by it.
      if (!previousDrawn() || !pacing.ready()) return nextFrame();
      // Pictures go up a few a task, each once the graphics process has taken the one before.
      if ((!drawOwed || uploadsWhileOwed < maxUploadsWhileOwed) && uploads.uploadSome()) {
        if (drawOwed) uploadsWhileOwed++;
        fence();
        return nextFrame();
      }
      if (compilesInParallel) renderer.compileAsync(scene, camera).then(draw, draw);
      else draw();
    });
  const scheduleFrame = () => {
    if (framePending || disposed) return;
    framePending = true;
    nextFrame();
  };
  const requestRender = () => {
    drawOwed = true;
    scheduleFrame();
  };
  controls.addEventListener("change", requestRender);
  const arrivals = arrivalFrames(requestRender);
  const uploads = textureUploads(scene, (texture) => renderer.initTexture(texture));
  const texturesChanged = () => {
    uploads.changed();
    scheduleFrame();
  };

  const resize = () => {
    const { width, height } = contentSize(container);
    renderer.setSize(width, height, false);
    canvas.style.width = `${width}px`;
    canvas.style.height = `${height}px`;
    camera.aspect = width / height;
    camera.updateProjectionMatrix();
    requestRender();
  };
  resize();
  const observer = new ResizeObserver(resize);
  observer.observe(container);

  const onKey = (event: KeyboardEvent) => {
    if (!controls.enabled || !controls.enableZoom) return;
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const factor =
      event.key === "+" || event.key === "=" ? zoomIn : event.key === "-" || event.key === "_" ? zoomOut : 0;
    if (!factor) return;
    event.preventDefault();
    const offset = camera.position.clone().sub(controls.target).multiplyScalar(factor);
    camera.position.copy(controls.target).add(offset);
    controls.update();
    requestRender();
  };
  canvas.addEventListener("keydown", onKey);

  const frame = (object: Object3D | undefined = current?.root) => {
    if (!object) return;
    object.updateWorldMatrix(true, true);
    fitCameraToBox(camera, controls, new Box3().setFromObject(object));
    requestRender();
  };

  const dropCurrent = () => {
    if (!current) return;
    scene.remove(current.root);
    current.dispose();
    current = undefined;
  };

  const load = async (url: string, loadOptions: UsdLoadOptions = {}): Promise<UsdLoadResult> => {
    if (disposed) throw new UsdLoadError("aborted", "the viewer was disposed");
    loading?.abort();
    const controller = new AbortController();
    loading = controller;
    arrivals.loading();
    const callerSignal = loadOptions.signal;
    if (callerSignal?.aborted) controller.abort(callerSignal.reason);
    callerSignal?.addEventListener("abort", () => controller.abort(callerSignal.reason), { once: true });
    let shown: Group | undefined;
    let earlyFit = false;
    let instances = 0;
    const onAbort = () => {
      if (shown && shown !== current?.root) {
        scene.remove(shown);
        if (earlyRoot === shown) earlyRoot = undefined;
      }
      requestRender();
    };
    controller.signal.addEventListener("abort", onAbort, { once: true });
    // Remembered for a reload after a context loss, which the caller's signal must not cancel.
    const remembered = { ...loadOptions, signal: undefined };
    try {
      const result = await loadUsd(url, {
        ...loadOptions,
        signal: controller.signal,
        onProgress: (progress) => {
          if (progress.stage === "geometry") arrivals.arrived();
          if (progress.stage === "textures") scheduleFrame();
          loadOptions.onProgress?.(progress);
        },
        onMeta: (root, meta) => {
          if (controller.signal.aborted) return;
          dropCurrent();
          if (earlyRoot) scene.remove(earlyRoot);
          scene.add(root);
          shown = earlyRoot = root;
          last = { url, options: remembered };
          const box = finiteBox(meta.bounds);
          if (box) {
            root.updateMatrixWorld(true);
            fitCameraToBox(camera, controls, box.applyMatrix4(root.matrixWorld));
            earlyFit = true;
            instances = meta.instances.length;
          }
          requestRender();
        },
        onTextureApplied: texturesChanged,
      });
      if (controller.signal.aborted || disposed) {
        result.dispose();
        if (shown) scene.remove(shown);
        throw new UsdLoadError("aborted", "superseded by a newer load");
      }
      if (current !== result) dropCurrent();
      current = result;
      if (earlyRoot === result.root) earlyRoot = undefined;
      if (result.root.parent !== scene) scene.add(result.root);
      if (!earlyFit || result.info.meshes < instances) frame(result.root);
      sceneShown = true;
      requestRender();
      result.complete.finally(texturesChanged).catch(() => {});
      return result;
    } catch (error) {
      if (shown && shown !== current?.root) scene.remove(shown);
      if (earlyRoot === shown) earlyRoot = undefined;
      throw error;
    } finally {
      controller.signal.removeEventListener("abort", onAbort);
      if (loading === controller) loading = undefined;
    }
  };

  const toBlob = async ({ type = "image/png", quality, width, height }: UsdViewerCapture = {}) => {
    if (disposed || contextLost)
      throw new Error("no frame to capture: the viewer is disposed or its WebGL context is lost");
    const encode = () =>
      new Promise<Blob>((resolve, reject) =>
        canvas.toBlob(
          (blob) => (blob ? resolve(blob) : reject(new Error("the canvas could not be encoded"))),
          type,
          quality,
        ),
      );
    if (width === undefined && height === undefined) {
      renderer.render(scene, camera);
      return encode();
    }
    const size = renderer.getSize(new Vector2());
    const ratio = renderer.getPixelRatio();
    const aspect = camera.aspect;
    const w = Math.round(width ?? (height as number) * aspect);
    const h = Math.round(height ?? (width as number) / aspect);
    renderer.setPixelRatio(1);
    renderer.setSize(w, h, false);
    camera.aspect = w / h;
    camera.updateProjectionMatrix();
    renderer.render(scene, camera);
    const blob = encode();
    renderer.setPixelRatio(ratio);
    renderer.setSize(size.x, size.y, false);
    camera.aspect = aspect;
    camera.updateProjectionMatrix();
    renderer.render(scene, camera);
    return blob;
  };

  const clear = () => {
    last = undefined;
    loading?.abort();
    dropCurrent();
    requestRender();
  };

  const onContextLost = (event: Event) => {
    event.preventDefault();
    contextLost = true;
    loading?.abort();
    dropCurrent();
    options.onContextLost?.();
  };
  const onContextRestored = () => {
    contextLost = false;
    // The lost context's fence is gone with it.
    drawing = null;
    environment?.dispose();
    environment = undefined;
    scene.environment = placeholder;
    roomAsked = false;
    roomRequest?.abort();
    roomRequest = undefined;
    const reload = last ? load(last.url, last.options) : undefined;
    reload?.catch(() => {});
    options.onContextRestored?.(reload);
    requestRender();
  };
  canvas.addEventListener("webglcontextlost", onContextLost);
  canvas.addEventListener("webglcontextrestored", onContextRestored);

  const dispose = () => {
    if (disposed) return;
    disposed = true;
    loading?.abort();
    dropCurrent();
    observer.disconnect();
    canvas.removeEventListener("keydown", onKey);
    canvas.removeEventListener("webglcontextlost", onContextLost);
    canvas.removeEventListener("webglcontextrestored", onContextRestored);
    controls.removeEventListener("change", requestRender);
    controls.dispose();
    arrivals.dispose();
    roomRequest?.abort();
    environment?.dispose();
    placeholder.dispose();
    renderer.dispose();
    renderer.forceContextLoss();
    canvas.remove();
  };

  return { renderer, scene, camera, controls, requestRender, load, toBlob, clear, frame, dispose };
}
