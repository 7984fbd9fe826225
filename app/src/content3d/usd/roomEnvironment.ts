// The viewer's prefiltered room environment. It is made in a worker with a canvas of its own where
// the browser allows one, so the page never waits for it; the answer becomes a cube texture the
// renderer takes as prefiltered. Where no worker can draw, the caller makes it on the page.
import {
  CompressedCubeTexture,
  type CompressedPixelFormat,
  HalfFloatType,
  LinearFilter,
  LinearMipmapLinearFilter,
  LinearSRGBColorSpace,
  PMREMGenerator,
  RGBAFormat,
  type Texture,
  type WebGLRenderer,
} from "three";
import { RoomEnvironment } from "three/examples/jsm/environments/RoomEnvironment.js";

export interface RoomRequest {
  size: number;
  blur: number;
}

export interface RoomLevel {
  width: number;
  height: number;
  data: Uint16Array;
}

/** Every face's levels, largest first, as half floats; or why the worker could not make them. */
export type RoomAnswer = { faces: RoomLevel[][]; error?: undefined } | { error: string; faces?: undefined };

export const room: RoomRequest = { size: 256, blur: 0.04 };
// A worker that has not answered by then is taken as one that cannot draw.
export const roomWorkerTimeoutMs = 30_000;

/** The cube texture of a worker's answer, marked as already prefiltered. */
export function roomTexture(faces: RoomLevel[][]): Texture {
  const images = faces.map((levels) => ({
    width: levels[0].width,
    height: levels[0].height,
    mipmaps: levels,
  }));
  // Plain RGBA levels go up as they are: the renderer takes a cube of them for a prefiltered one.
  const texture = new CompressedCubeTexture(
    images,
    RGBAFormat as unknown as CompressedPixelFormat,
    HalfFloatType,
  );
  texture.isPMREMTexture = true;
  texture.colorSpace = LinearSRGBColorSpace;
  texture.minFilter = LinearMipmapLinearFilter;
  texture.magFilter = LinearFilter;
  texture.generateMipmaps = false;
  texture.needsUpdate = true;
  return texture;
}

const roomPlaceholderName = "room placeholder";
// The prefilter's smallest level.
const smallestSide = 8;

/**
 * A black stand-in with the room's levels, for a scene drawn before the room comes: it lights as no
 * environment does, and its programs are the ones the room needs, so the room's arrival compiles
 * nothing.
 */
export function roomPlaceholder(): Texture {
  const levels: RoomLevel[] = [];
  for (let side = room.size; side >= smallestSide; side >>= 1)
    levels.push({ width: side, height: side, data: new Uint16Array(side * side * 4) });
  const texture = roomTexture(Array.from({ length: 6 }, () => levels));
  texture.name = roomPlaceholderName;
  return texture;
}

/** The room prefiltered on the page's thread: seconds of it on a software renderer. */
export function prefilterRoomHere(renderer: WebGLRenderer): Texture {
  const generator = new PMREMGenerator(renderer);
  const texture = generator.fromScene(new RoomEnvironment(), room.blur, 0.1, 100, {
    size: room.size,
  }).texture;
  generator.dispose();
  return texture;
}

const startRoomWorker = () =>
  new Worker(new URL("./roomEnvironment.worker.ts", import.meta.url), { type: "module" });

/**
 * The room prefiltered in a worker: its levels, or undefined when the worker failed, answered an
 * error or took too long, or when `signal` aborted first. The worker ends either way.
 */
export function prefilterRoomLevelsInWorker(signal: AbortSignal, start: () => Worker = startRoomWorker) {
  return new Promise<RoomLevel[][] | undefined>((resolve) => {
    if (signal.aborted) return resolve(undefined);
    let worker: Worker;
    try {
      worker = start();
    } catch {
      return resolve(undefined);
    }
    let finished = false;
    const finish = (faces: RoomLevel[][] | undefined) => {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      signal.removeEventListener("abort", onAbort);
      worker.terminate();
      resolve(faces);
    };
    const onAbort = () => finish(undefined);
    const timer = setTimeout(onAbort, roomWorkerTimeoutMs);
    signal.addEventListener("abort", onAbort, { once: true });
    worker.onmessage = ({ data }: MessageEvent<RoomAnswer>) => finish(data.faces);
    worker.onerror = () => finish(undefined);
    worker.postMessage(room);
  });
}

/** The room prefiltered in a worker as a texture (see `prefilterRoomLevelsInWorker`). */
export function prefilterRoomInWorker(signal: AbortSignal, start: () => Worker = startRoomWorker) {
  return prefilterRoomLevelsInWorker(signal, start).then((faces) => faces && roomTexture(faces));
}
