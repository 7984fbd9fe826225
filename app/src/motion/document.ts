// The take: keyframed channels of scene objects, camera shots and audio clips on a frame grid.

export type Interpolation = "hold" | "linear" | "smooth" | "bezier";

export const interpolations: readonly Interpolation[] = ["hold", "linear", "smooth", "bezier"];

export type ObjectProperty = "position" | "scale" | "quaternion" | "opacity" | "visible";
export type MotionProperty = ObjectProperty | `morph:${string}` | `bone:${string}`;

export type Vec3 = [number, number, number];
/** A unit quaternion as x, y, z, w. */
export type Quat = [number, number, number, number];
/** The control points [x1, y1, x2, y2] of a cubic easing curve from (0, 0) to (1, 1). */
export type BezierControls = [number, number, number, number];

/** Vectors for transforms and bones, a number for opacity and morphs, a boolean for visibility. */
export type MotionValue = number | boolean | number[];

export function copyMotionValue(value: MotionValue): MotionValue {
  return Array.isArray(value) ? value.slice() : value;
}

export interface FrameRate {
  numerator: number;
  denominator: number;
}

export interface MotionKey {
  frame: number;
  value: MotionValue;
  /** Shapes the segment from this key to the next one. */
  interpolation: Interpolation;
  bezier?: BezierControls;
}

export interface MotionTrack {
  id: string;
  target: string;
  property: MotionProperty;
  keys: MotionKey[];
}

export interface ShotEnd {
  position: Vec3;
  quaternion: Quat;
  fov: number;
}

export interface MotionShot {
  id: string;
  name: string;
  camera?: string;
  startFrame: number;
  /** Exclusive. */
  endFrame: number;
  position: Vec3;
  quaternion: Quat;
  fov: number;
  near: number;
  far: number;
  /** The pose at the shot's last frame, when the camera moves. */
  end?: ShotEnd;
  /** Easing of the camera move; absent means smooth. */
  interpolation?: Interpolation;
  bezier?: BezierControls;
}

export interface AudioClip {
  id: string;
  name: string;
  source: string;
  startFrame: number;
  durationFrames: number;
  offsetSeconds: number;
  gain: number;
  muted: boolean;
  fadeInFrames: number;
  fadeOutFrames: number;
}

export interface MotionDocument {
  version: 1;
  fps: FrameRate;
  durationFrames: number;
  tracks: MotionTrack[];
  shots?: MotionShot[];
  audio?: AudioClip[];
}

export const motionLimits = {
  maxNumerator: 240000,
  maxDenominator: 10000,
  minRate: 1,
  maxRate: 240,
  maxDurationFrames: 10000000,
  maxTracks: 4096,
  maxKeys: 100000,
  maxShots: 4096,
  maxClips: 128,
  maxNameLength: 160,
  maxOffsetSeconds: 86400,
  maxOvershoot: 4,
  minLensFov: 1,
  maxLensFov: 179,
  minQuaternionLength: 1e-12,
} as const;

/** Five seconds at 30 frames per second, with no channels. */
export function emptyMotionDocument(): MotionDocument {
  return { version: 1, fps: { numerator: 30, denominator: 1 }, durationFrames: 150, tracks: [] };
}
