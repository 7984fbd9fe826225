// Decodes one glTF or GLB model in the page and keeps it on screen: a scene with the preview's
// lights, orbit controls, clips and morphs, picking by prim path, a frame loop that runs only when
// something changes or plays, and a close that frees every GPU and decoder resource.
import {
  ACESFilmicToneMapping,
  AnimationMixer,
  Box3,
  Color,
  DirectionalLight,
  HemisphereLight,
  LoadingManager,
  PerspectiveCamera,
  Scene,
  Vector2,
  Vector3,
  WebGLRenderer,
} from "three";
import { GLTFLoader, type GLTF } from "three/examples/jsm/loaders/GLTFLoader.js";
import { MeshoptDecoder } from "three/examples/jsm/libs/meshopt_decoder.module.js";
import { OrbitControls } from "three/examples/jsm/controls/OrbitControls.js";
import { gltfPreflight } from "../gltfPreflight";
import type { ModelFile } from "../loadProjectModelFiles";
import { prefilterRoomHere } from "../usd/roomEnvironment";
import { AdaptiveResolution, previewPixelRatio } from "./adaptiveResolution";
import { auditionRoomTexture } from "./auditionRoom";
import { clipPlayback } from "./clipPlayback";
import { PageCompiledDracoLoader, PageCompiledKtx2Loader } from "./decoderLoaders";
import { DECODER_PREFIX, decoderUrls } from "./decoders";
import { disposeScene } from "./disposeScene";
import { earlyTextureUpload } from "./earlyTextureUpload";
import { fitCameraToBox } from "./fitCamera";
import { frameScheduler } from "./frameScheduler";
import {
  clipInfos,
  collectMorphs,
  hasBadDuration,
  texturesOverBudget,
  triangleCount,
  type ClipInfo,
} from "./modelFacts";
import { modelResourceResolver } from "./modelResourceResolver";
import { primPicker, type PrimPicker } from "./primPicker";

export const auditionTexts = {
  missingFile: "The model file is missing.",
  interrupted: "The graphics preview was interrupted. Retry the preview to reload the model.",
  tooSlow: "The model took too long to decode. Try a smaller export or retry the preview.",
  badResource: "A model texture or buffer could not be decoded. Check the asset files and retry the preview.",
  badDuration: "The model contains an invalid animation duration. Check its keyframes and export it again.",
  textureBudget: "The textures exceed the preview memory budget. Export smaller textures for this preview.",
  noBounds: "This model has no finite bounds to preview.",
  decoding: "Decoding model and textures…",
} as const;

export const DECODE_TIME_LIMIT_MS = 45_000;
const STATE_INTERVAL_MS = 100;

export interface LiveState {
  playing: boolean;
  clip: number | null;
  time: number;
  duration: number;
  weights: number[];
  poseChanged: boolean;
  hasSelection: boolean;
}

export interface AuditionMetrics {
  frames: number;
  drawCalls: number;
  triangles: number;
  width: number;
  height: number;
  averageCpuMs: number;
}

export interface Audition {
  clips: ClipInfo[];
  morphs: { name: string; mesh: string }[];
  triangles: number;
  morphsTruncated: boolean;
  play(clip: number): void;
  pause(): void;
  seek(seconds: number): void;
  morph(index: number, weight: number): void;
  reset(): void;
  metrics(): AuditionMetrics;
  frame(precise?: boolean, box?: Box3): void;
  selectPrim(path: string | null): void;
  frameSelection(): void;
  dispose(): void;
}

class Interrupted extends Error {
  constructor() {
    super(auditionTexts.interrupted);
    this.name = "AbortError";
  }
}

export async function auditionSession(
  canvas: HTMLCanvasElement,
  files: ModelFile[],
  signal: AbortSignal,
  onState: (state: LiveState) => void,
  onError: (error: Error) => void,
  onStatus: (status: string) => void,
  onSelect: ((path: string | null) => void) | null,
): Promise<Audition> {
  signal.throwIfAborted();
  if (files.length === 0) throw new Error(auditionTexts.missingFile);
  const [[, modelBytes], ...resources] = files;
  gltfPreflight(modelBytes);

  // Everything made from here on is released by `close`, whichever way the audition ends.
  const cleanups: (() => void)[] = [];
  let closed = false;
  let closeReject: (error: Error) => void = () => {};
  // Settles (failing) when the audition closes; what the audition waits for races it.
  const closing = new Promise<never>((_, reject) => (closeReject = reject));
  closing.catch(() => {});
  const close = (reason?: Error) => {
    if (closed) return;
    closed = true;
    closeReject(new Interrupted());
    for (const cleanup of cleanups.splice(0).reverse()) {
      try {
        cleanup();
      } catch {
        // One failed release must not keep the others from running.
      }
    }
    if (reason) onError(reason);
  };
  const onAbort = () => close();
  signal.addEventListener("abort", onAbort, { once: true });
  cleanups.push(() => signal.removeEventListener("abort", onAbort));

  try {
    // The room is prefiltered in a worker while the page decodes the model: made after the decode,
    // the graphics work held back the first frame by seconds on a software renderer.
    const roomFromWorker = auditionRoomTexture(signal);
    void roomFromWorker.then((texture) => closed && texture?.dispose());
    const urls = new Map<string, string>();
    for (const [name, bytes] of resources) {
      const url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>]));
      urls.set(name, url);
      cleanups.push(() => URL.revokeObjectURL(url));
    }
    for (const [name, url] of decoderUrls()) urls.set(name, url);
    let loadError = false;
    const manager = new LoadingManager();
    manager.setURLModifier(modelResourceResolver(urls));
    manager.onProgress = (_url, loaded, total) =>
      onStatus(loaded < total ? `Loading model resources (${loaded}/${total})…` : auditionTexts.decoding);
    manager.onError = () => {
      loadError = true;
    };

    const renderer = new WebGLRenderer({ canvas, antialias: true });
    renderer.toneMapping = ACESFilmicToneMapping;
    // Reading a program's log waits for the graphics process to finish linking it, up to half a
    // second on a software renderer; a program that fails to build draws nothing either way.
    renderer.debug.checkShaderErrors = false;
    renderer.setPixelRatio(previewPixelRatio(devicePixelRatio, canvas.clientWidth, canvas.clientHeight, 1));
    cleanups.push(() => {
      renderer.dispose();
      renderer.forceContextLoss();
    });
    const onContextLost = (event: Event) => {
      event.preventDefault();
      close(new Error(auditionTexts.interrupted));
    };
    canvas.addEventListener("webglcontextlost", onContextLost);
    cleanups.push(() => canvas.removeEventListener("webglcontextlost", onContextLost));

    const draco = new PageCompiledDracoLoader(manager).setDecoderPath(DECODER_PREFIX);
    draco.setDecoderConfig({ type: "wasm" }).setWorkerLimit(1);
    cleanups.push(() => draco.dispose());
    const ktx2 = new PageCompiledKtx2Loader(manager).setTranscoderPath(DECODER_PREFIX).setWorkerLimit(1);
    ktx2.detectSupport(renderer);
    cleanups.push(() => ktx2.dispose());
    const loader = new GLTFLoader(manager)
      .setDRACOLoader(draco)
      .setKTX2Loader(ktx2)
      .setMeshoptDecoder(MeshoptDecoder)
      .register(
        earlyTextureUpload(
          (texture) => renderer.initTexture(texture),
          () => !closed,
        ),
      );
    onStatus(auditionTexts.decoding);

    // The decode races its time limit and the close; a result that arrives too late is freed.
    let timer: ReturnType<typeof setTimeout> | undefined;
    const decode = loader.parseAsync(wholeBuffer(modelBytes), "");
    decode.then(
      (late) => closed && disposeScene(late.scene),
      () => {},
    );
    const gltf: GLTF = await Promise.race([
      decode,
      new Promise<never>((_, reject) => {
        timer = setTimeout(() => reject(new Error(auditionTexts.tooSlow)), DECODE_TIME_LIMIT_MS);
      }),
      closing,
    ]).finally(() => clearTimeout(timer));
    signal.throwIfAborted();
    if (closed) throw new Interrupted();
    const model = gltf.scene;
    cleanups.push(() => disposeScene(model));

    const scene = new Scene();
    scene.background = new Color("#171717");
    scene.add(model);
    if (loadError) throw new Error(auditionTexts.badResource);
    if (hasBadDuration(gltf.animations)) throw new Error(auditionTexts.badDuration);
    if (texturesOverBudget(model)) throw new Error(auditionTexts.textureBudget);
    model.updateMatrixWorld(true);
    const modelBox = (precise: boolean) => new Box3().setFromObject(model, precise);
    const fastBox = modelBox(false);
    const centre = fastBox.getCenter(new Vector3());
    const size = fastBox.getSize(new Vector3());
    if (fastBox.isEmpty() || ![centre.x, centre.y, centre.z, size.x, size.y, size.z].every(Number.isFinite)) {
      throw new Error(auditionTexts.noBounds);
    }
    const modelRadius = Math.max(size.length() / 2, 0.1);

    const environment = (await Promise.race([roomFromWorker, closing])) ?? prefilterRoomHere(renderer);
    if (closed) {
      environment.dispose();
      throw new Interrupted();
    }
    scene.environment = environment;
    cleanups.push(() => environment.dispose());
    scene.add(new HemisphereLight(0xffffff, 0x62677a, 2));
    const key = new DirectionalLight(0xfff0df, 3);
    key.position.set(2, 4, 3);
    const fill = new DirectionalLight(0xcddfff, 1.5);
    fill.position.set(-3, 1, -2);
    scene.add(key, fill);

    const camera = new PerspectiveCamera(35, 1, 0.01, 10_000);
    const controls = new OrbitControls(camera, canvas);
    controls.enableDamping = false;
    controls.minDistance = 0.05;
    controls.maxDistance = modelRadius * 20;
    controls.listenToKeyEvents(canvas);
    cleanups.push(() => {
      controls.stopListenToKeyEvents();
      controls.dispose();
    });

    const picker: PrimPicker = primPicker(canvas, scene, model, camera, onSelect);
    cleanups.push(() => picker.dispose());

    const mixer = new AnimationMixer(model);
    cleanups.push(() => {
      mixer.stopAllAction();
      for (const clip of gltf.animations) mixer.uncacheAction(clip);
      mixer.uncacheRoot(model);
    });
    const clips = clipInfos(gltf.animations);
    const { morphs, truncated } = collectMorphs(model);
    const startWeights = morphs.map((m) => m.target.influences[m.index]);
    const triangles = triangleCount(model);

    // Live state and the frame loop.
    const playback = clipPlayback(mixer, gltf.animations);
    let lastFrameAt: number | null = null;
    let lastSentAt = 0;
    let frames = 0;
    let cpuTotal = 0;
    let onScreen = true;
    let selectedPath: string | null = null;
    const adaptive = new AdaptiveResolution();

    const weights = () => morphs.map((m) => m.target.influences[m.index]);
    const state = (): LiveState => {
      const current = weights();
      return {
        playing: playback.playing,
        clip: playback.clip,
        time: playback.time,
        duration: playback.duration(),
        weights: current,
        poseChanged: playback.clip !== null || current.some((w, i) => w !== startWeights[i]),
        hasSelection: !picker.selectionBox().isEmpty(),
      };
    };
    const send = () => {
      lastSentAt = performance.now();
      onState(state());
    };

    const render = (now: number) => {
      if (closed) return;
      const started = performance.now();
      if (playback.playing) {
        if (lastFrameAt !== null) adaptive.sample(now - lastFrameAt);
        playback.advance(lastFrameAt === null ? 0 : (now - lastFrameAt) / 1000);
      }
      const playing = playback.playing;
      lastFrameAt = playing ? now : null;
      playback.show();
      const width = canvas.clientWidth;
      const height = canvas.clientHeight;
      const ratio = previewPixelRatio(devicePixelRatio, width, height, playing ? adaptive.scale : 1);
      if (Math.abs(renderer.getPixelRatio() - ratio) > 0.01) renderer.setPixelRatio(ratio);
      const size = renderer.getSize(new Vector2());
      if (size.x !== width || size.y !== height) {
        renderer.setSize(width, height, false);
        camera.aspect = Math.max(1, width) / Math.max(1, height);
        camera.updateProjectionMatrix();
      }
      picker.update();
      renderer.render(scene, camera);
      frames += 1;
      cpuTotal += performance.now() - started;
      if (!playing || performance.now() - lastSentAt >= STATE_INTERVAL_MS) send();
      if (playing) request();
    };
    const drawing = frameScheduler(render, !document.hidden);
    const request = drawing.request;
    const seen = () => {
      const visible = onScreen && !document.hidden;
      if (!visible) lastFrameAt = null;
      drawing.setVisible(visible);
    };
    cleanups.push(drawing.stop);
    controls.addEventListener("change", request);

    // Only a new size needs a new picture: the observers' first calls report what is drawn.
    const resizeObserver = new ResizeObserver(() => {
      const drawn = renderer.getSize(new Vector2());
      if (drawn.x !== canvas.clientWidth || drawn.y !== canvas.clientHeight) request();
    });
    resizeObserver.observe(canvas);
    const visibility = new IntersectionObserver(([entry]) => {
      onScreen = entry?.isIntersecting ?? true;
      seen();
    });
    visibility.observe(canvas);
    document.addEventListener("visibilitychange", seen);
    cleanups.push(() => {
      resizeObserver.disconnect();
      visibility.disconnect();
      document.removeEventListener("visibilitychange", seen);
    });

    const frame = (precise = true, box?: Box3) => {
      const target = box ?? modelBox(precise);
      if (fitCameraToBox(camera, controls, target, canvas.clientWidth, canvas.clientHeight, modelRadius)) {
        controls.update();
        request();
      }
    };
    frame(false);

    const audition: Audition = {
      clips,
      morphs: morphs.map(({ name, mesh }) => ({ name, mesh })),
      triangles,
      morphsTruncated: truncated,
      play(index) {
        if (!playback.play(index)) return;
        lastFrameAt = null;
        send();
        request();
      },
      pause() {
        playback.pause();
        send();
        request();
      },
      seek(seconds) {
        if (!playback.seek(seconds)) return;
        send();
        request();
      },
      morph(index, weight) {
        const morph = morphs[index];
        if (!morph) return;
        playback.pause();
        morph.target.influences[morph.index] = Math.min(1, Math.max(0, weight));
        send();
        request();
      },
      reset() {
        playback.reset();
        morphs.forEach((m, i) => (m.target.influences[m.index] = startWeights[i]));
        send();
        request();
      },
      metrics() {
        return {
          frames,
          drawCalls: renderer.info.render.calls,
          triangles: renderer.info.render.triangles,
          width: canvas.width,
          height: canvas.height,
          averageCpuMs: frames === 0 ? 0 : cpuTotal / frames,
        };
      },
      frame,
      selectPrim(path) {
        if (path === selectedPath) return;
        selectedPath = path;
        picker.select(path);
        send();
        request();
      },
      frameSelection() {
        const box = picker.selectionBox();
        if (!box.isEmpty()) frame(false, box);
      },
      dispose: () => close(),
    };
    request();
    send();
    return audition;
  } catch (error) {
    close();
    throw error;
  }
}

/** The model's bytes as one buffer for the loader, which only reads it: a view over a whole buffer
 * is passed as it is, saving a copy of what may be hundreds of megabytes. */
export function wholeBuffer(bytes: Uint8Array): ArrayBuffer {
  const { buffer, byteOffset, byteLength } = bytes;
  if (buffer instanceof ArrayBuffer && byteOffset === 0 && byteLength === buffer.byteLength) return buffer;
  return bytes.slice().buffer as ArrayBuffer;
}
