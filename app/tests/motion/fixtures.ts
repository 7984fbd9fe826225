import type {
  AudioClip,
  MotionDocument,
  MotionKey,
  MotionShot,
  MotionTrack,
} from "../../src/motion/document";
import { act } from "@testing-library/react";

export function doc(overrides: Partial<MotionDocument> = {}): MotionDocument {
  return {
    version: 1,
    fps: { numerator: 30, denominator: 1 },
    durationFrames: 100,
    tracks: [],
    ...overrides,
  };
}

export function key(frame: number, value: MotionKey["value"], extra: Partial<MotionKey> = {}): MotionKey {
  return { frame, value, interpolation: "linear", ...extra };
}

export function track(
  id: string,
  property: MotionTrack["property"],
  keys: MotionKey[],
  target = "box",
): MotionTrack {
  return { id, target, property, keys };
}

export function shot(
  id: string,
  startFrame: number,
  endFrame: number,
  extra: Partial<MotionShot> = {},
): MotionShot {
  return {
    id,
    name: id,
    startFrame,
    endFrame,
    position: [0, 1, 5],
    quaternion: [0, 0, 0, 1],
    fov: 50,
    near: 0.1,
    far: 100,
    ...extra,
  };
}

export function clip(id: string, extra: Partial<AudioClip> = {}): AudioClip {
  return {
    id,
    name: id,
    source: "sounds/intro.wav",
    startFrame: 0,
    durationFrames: 60,
    offsetSeconds: 0,
    gain: 1,
    muted: false,
    fadeInFrames: 0,
    fadeOutFrames: 0,
    ...extra,
  };
}

/** Small deterministic generator, so property checks see the same documents on every run. */
export function randomSource(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/**
 * A valid take with every kind of member, including rotations that are not unit length,
 * untrimmed names and members the records do not define.
 */
export function randomDocument(random: () => number): Record<string, unknown> {
  const durationFrames = 20 + Math.floor(random() * 200);
  const properties = ["position", "scale", "quaternion", "opacity", "visible", "morph:Smile", "bone:Head"];
  const tracks = properties
    .filter(() => random() < 0.7)
    .map((property, index) => {
      const keys = [];
      for (
        let frame = Math.floor(random() * 5);
        frame < durationFrames;
        frame += 1 + Math.floor(random() * 30)
      ) {
        const interpolation =
          property === "visible"
            ? "hold"
            : (["hold", "linear", "smooth", "bezier"] as const)[Math.floor(random() * 4)];
        const bounded = property === "opacity" || property.startsWith("morph:");
        const value =
          property === "visible"
            ? random() < 0.5
            : bounded
              ? random()
              : property === "quaternion" || property.startsWith("bone:")
                ? [random() - 0.5, random() - 0.5, random() - 0.5, 1 + random()]
                : [random() * 10 - 5, random() * 10 - 5, random() * 10 - 5];
        keys.push({
          note: "dropped",
          frame,
          value,
          interpolation,
          ...(interpolation === "bezier" && {
            bezier: [random(), bounded ? random() : random() * 3 - 1, random(), 1],
          }),
        });
      }
      return { extra: index, keys, property, target: `object-${index % 3}`, id: `track-${index + 1}` };
    });
  const shots = [];
  for (let start = 0, n = 0; start < durationFrames - 1 && n < 4; n++) {
    const endFrame = Math.min(durationFrames, start + 1 + Math.floor(random() * 40));
    shots.push({
      ...shot(`shot-${n}`, start, endFrame, {
        name: `  Shot ${n}  `,
        quaternion: [0, random(), 0, 2],
        ...(random() < 0.5 && {
          end: { position: [1, 2, 3], quaternion: [0, 0, random(), 1], fov: 30, lens: "dropped" } as never,
          interpolation: "bezier",
          bezier: [0.3, random(), 0.7, 1],
        }),
      }),
      unknown: true,
    });
    start = endFrame + Math.floor(random() * 10);
  }
  const audio = [
    clip("music", { name: " Music ", durationFrames: Math.min(10, durationFrames) }),
    { ...clip("fx", { durationFrames: 1 }), loop: true },
  ];
  return {
    version: 1,
    extra: "dropped",
    fps: { numerator: 24, denominator: 1, drop: 1 },
    durationFrames,
    tracks,
    shots,
    audio,
  };
}

/** Every object and array reachable from a value. */
export function collectObjects(value: unknown, into = new Set<object>()): Set<object> {
  if (typeof value === "object" && value !== null) {
    into.add(value);
    for (const child of Object.values(value)) collectObjects(child, into);
  }
  return into;
}

/** A playhead the test moves; each move is heard inside `act`. */
export function movablePlayhead(at: number) {
  const listeners = new Set<() => void>();
  let frame = at;
  return {
    frame: () => frame,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    move(to: number) {
      frame = to;
      act(() => listeners.forEach((listener) => listener()));
    },
  };
}
