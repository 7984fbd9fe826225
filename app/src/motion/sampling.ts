import type {
  AudioClip,
  MotionDocument,
  MotionKey,
  MotionProperty,
  MotionShot,
  MotionValue,
  Quat,
  Vec3,
} from "./document";
import { copyMotionValue } from "./document";
import { easeProgress } from "./easing";
import { vectorLength } from "./checks";
import { isRotationProperty } from "./properties";

/** One channel's value at a frame. */
export interface TrackSample {
  track: string;
  target: string;
  property: MotionProperty;
  value: MotionValue;
}

/** A shot with its camera move applied at a frame. */
export type ShotSample = MotionShot;

// Exact at t = 0 and t = 1, and exact wherever both ends agree.
function lerp(a: number, b: number, t: number): number {
  return a === b ? a : a * (1 - t) + b * t;
}

/** Spherical interpolation along the shorter arc, normalised. */
function slerp(a: readonly number[], b: readonly number[], t: number): number[] {
  let dot = 0;
  for (let i = 0; i < 4; i++) dot += a[i] * b[i];
  const sign = dot < 0 ? -1 : 1;
  const cosine = Math.min(1, Math.abs(dot));
  let wa = 1 - t;
  let wb = t;
  if (cosine <= 0.9995) {
    const theta = Math.acos(cosine);
    const sinTheta = Math.sin(theta);
    wa = Math.sin((1 - t) * theta) / sinTheta;
    wb = Math.sin(t * theta) / sinTheta;
  }
  const mixed = [
    wa * a[0] + wb * sign * b[0],
    wa * a[1] + wb * sign * b[1],
    wa * a[2] + wb * sign * b[2],
    wa * a[3] + wb * sign * b[3],
  ];
  const length = vectorLength(mixed);
  return [mixed[0] / length, mixed[1] / length, mixed[2] / length, mixed[3] / length];
}

/** The value between keys `a` and `b` at eased progress `t`, which may lie outside 0..1. */
export function interpolateValue(
  a: MotionValue,
  b: MotionValue,
  t: number,
  property: MotionProperty,
): MotionValue {
  if (typeof a === "number" && typeof b === "number") return lerp(a, b, t);
  if (Array.isArray(a) && Array.isArray(b)) {
    if (isRotationProperty(property)) return slerp(a, b, t);
    // Positions and scales are sampled for thousands of tracks at a time: written out, not mapped.
    if (a.length === 3) return [lerp(a[0], b[0], t), lerp(a[1], b[1], t), lerp(a[2], b[2], t)];
    return a.map((component, i) => lerp(component, b[i], t));
  }
  // Visibility changes only at keys.
  return a;
}

/** Index of the first item whose position is greater than `frame`. */
function upperBound<T>(items: readonly T[], frame: number, position: (item: T) => number): number {
  let lo = 0;
  let hi = items.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (position(items[mid]) > frame) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

const shotStart = (shot: MotionShot) => shot.startFrame;

function outside(): never {
  throw new Error("Frame is outside the motion document");
}

/**
 * Index of the last key at or before `frame`, or −1 when the first key comes later. `hint` is where
 * the track was last sampled: playback and scrubbing mostly stay in that segment or step to the
 * next, which needs no search; any other hint only costs the search.
 */
function keyAtOrBefore(keys: readonly MotionKey[], frame: number, hint: number): number {
  let lo = 0;
  let hi = keys.length;
  if (hint >= 0 && hint < hi && keys[hint].frame <= frame) {
    if (hint + 1 === hi || keys[hint + 1].frame > frame) return hint;
    lo = hint + 1;
    if (lo + 1 === hi || keys[lo + 1].frame > frame) return lo;
  }
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (keys[mid].frame > frame) hi = mid;
    else lo = mid + 1;
  }
  return lo - 1;
}

/** The value of a track whose key `at` is the last at or before `frame`. */
function valueAt(
  keys: readonly MotionKey[],
  at: number,
  frame: number,
  property: MotionProperty,
): MotionValue {
  const from = keys[at < 0 ? 0 : at];
  const to = keys[at + 1];
  if (to === undefined || frame <= from.frame || from.interpolation === "hold") {
    return copyMotionValue(from.value);
  }
  const progress = Math.max(0, (frame - from.frame) / (to.frame - from.frame));
  return interpolateValue(
    from.value,
    to.value,
    easeProgress(progress, from.interpolation, from.bezier),
    property,
  );
}

// Per take, the key index each track was last sampled at.
const lastKeys = new WeakMap<MotionDocument, Int32Array>();

/** Every channel's value at a frame from 0 to the last frame; the frame may be fractional. */
export function sampleTracks(document: MotionDocument, frame: number): TrackSample[] {
  if (!(frame >= 0 && frame <= document.durationFrames - 1)) outside();
  const { tracks } = document;
  let hints = lastKeys.get(document);
  if (hints === undefined || hints.length !== tracks.length) {
    lastKeys.set(document, (hints = new Int32Array(tracks.length)));
  }
  const samples = new Array<TrackSample>(tracks.length);
  for (let t = 0; t < tracks.length; t++) {
    const { id, target, property, keys } = tracks[t];
    const at = keyAtOrBefore(keys, frame, hints[t]);
    hints[t] = at;
    samples[t] = { track: id, target, property, value: valueAt(keys, at, frame, property) };
  }
  return samples;
}

function copyShot(shot: MotionShot): MotionShot {
  return {
    ...shot,
    position: [...shot.position],
    quaternion: [...shot.quaternion],
    ...(shot.end && {
      end: { position: [...shot.end.position], quaternion: [...shot.end.quaternion], fov: shot.end.fov },
    }),
    ...(shot.bezier && { bezier: [...shot.bezier] }),
  };
}

/** The shot on screen at a frame, with its camera move applied; nothing between shots. */
export function shotAt(document: MotionDocument, frame: number): ShotSample | undefined {
  if (!(frame >= 0 && frame < document.durationFrames)) outside();
  const shots = document.shots ?? [];
  const shot = shots[upperBound(shots, frame, shotStart) - 1];
  if (shot === undefined || frame >= shot.endFrame) return undefined;
  const sample = copyShot(shot);
  const { end } = shot;
  const lastStep = shot.endFrame - shot.startFrame - 1;
  if (end === undefined || lastStep < 1) return sample;
  const progress = Math.min(1, Math.max(0, (frame - shot.startFrame) / lastStep));
  const eased = easeProgress(progress, shot.interpolation ?? "smooth", shot.bezier);
  sample.position = interpolateValue(shot.position, end.position, eased, "position") as Vec3;
  sample.quaternion = interpolateValue(shot.quaternion, end.quaternion, eased, "quaternion") as Quat;
  sample.fov = shot.fov * (1 - eased) + end.fov * eased;
  return sample;
}

/** A clip's linear gain at a frame, with its fades applied. */
export function clipGainAt(clip: AudioClip, frame: number): number {
  const n = frame - clip.startFrame;
  if (clip.muted || !(n >= 0 && n < clip.durationFrames)) return 0;
  const fadeIn = clip.fadeInFrames > 0 ? n / clip.fadeInFrames : 1;
  const fadeOut = clip.fadeOutFrames > 0 ? (clip.durationFrames - n) / clip.fadeOutFrames : 1;
  return clip.gain * Math.min(1, fadeIn, fadeOut);
}
