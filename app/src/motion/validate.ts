import type {
  BezierControls,
  FrameRate,
  Interpolation,
  MotionDocument,
  MotionKey,
  MotionProperty,
  MotionShot,
  MotionTrack,
  MotionValue,
  Quat,
  ShotEnd,
  Vec3,
} from "./document";
import { motionLimits } from "./document";
import {
  isFiniteIn,
  isFiniteNumber,
  isFiniteVector,
  isIntegerIn,
  isName,
  isRecord,
  vectorLength,
} from "./checks";
import { validateAudioClips } from "./audioClips";
import {
  isAnimationIdentity,
  isMotionProperty,
  isRotationProperty,
  isUnitIntervalProperty,
} from "./properties";

/** Names the channels whose curves may not overshoot 0..1. */
export type BoundedEasingLabel = "opacity and morph" | "camera movement";

function fail(rule: string): never {
  throw new Error(`Invalid motion document: ${rule}`);
}

function isInterpolation(value: unknown): value is Interpolation {
  switch (value) {
    case "hold":
    case "linear":
    case "smooth":
    case "bezier":
      return true;
    default:
      return false;
  }
}

function checkEasingControls(
  interpolation: Interpolation,
  controls: unknown,
  boundedLabel: BoundedEasingLabel | undefined,
): asserts controls is BezierControls | undefined {
  if (interpolation !== "bezier") {
    if (controls !== undefined) fail("bezier controls require bezier interpolation");
    return;
  }
  const { maxOvershoot } = motionLimits;
  if (
    !isFiniteVector(controls, 4) ||
    !isFiniteIn(controls[0], 0, 1) ||
    !isFiniteIn(controls[2], 0, 1) ||
    !isFiniteIn(controls[1], -maxOvershoot, maxOvershoot) ||
    !isFiniteIn(controls[3], -maxOvershoot, maxOvershoot)
  ) {
    fail("bezier requires [x1,y1,x2,y2], x between 0 and 1 and y between -4 and 4");
  }
  if (boundedLabel !== undefined && !(isFiniteIn(controls[1], 0, 1) && isFiniteIn(controls[3], 0, 1))) {
    fail(
      `${boundedLabel} bezier controls must keep y between 0 and 1; overshoot is only available for transforms`,
    );
  }
}

/** Bezier controls are required with bezier interpolation and refused with any other. */
export function validateEasingControls(
  interpolation: Interpolation,
  controls: unknown,
  boundedLabel?: BoundedEasingLabel,
): BezierControls | undefined {
  checkEasingControls(interpolation, controls, boundedLabel);
  return controls === undefined ? undefined : [controls[0], controls[1], controls[2], controls[3]];
}

/** What a quaternion is divided by: its length, or 1 when within 1e-12 of unit length; null when degenerate. */
function quaternionDivisor(components: readonly number[]): number | null {
  const length = vectorLength(components);
  if (!Number.isFinite(length) || length < motionLimits.minQuaternionLength) return null;
  return Math.abs(length - 1) <= 1e-12 ? 1 : length;
}

function divided(components: readonly number[], divisor: number): Quat {
  return [components[0] / divisor, components[1] / divisor, components[2] / divisor, components[3] / divisor];
}

function validateFrameRate(fps: unknown): FrameRate {
  const { maxNumerator, maxDenominator, minRate, maxRate } = motionLimits;
  if (
    !isRecord(fps) ||
    !isIntegerIn(fps.numerator, 1, maxNumerator) ||
    !isIntegerIn(fps.denominator, 1, maxDenominator) ||
    // Compared as integers so the rate's bounds are exact.
    fps.numerator < minRate * fps.denominator ||
    fps.numerator > maxRate * fps.denominator
  ) {
    fail("frame rate must be between 1 and 240");
  }
  return { numerator: fps.numerator, denominator: fps.denominator };
}

type ValueRule = (value: unknown, interpolation: Interpolation) => MotionValue;

/** The check of one key value, chosen once per track; `copy` also makes the normalised copy. */
function valueRule(property: MotionProperty, copy: boolean): ValueRule {
  if (property === "visible") {
    return (value, interpolation) => {
      if (typeof value !== "boolean" || interpolation !== "hold") {
        fail("visibility requires boolean values and hold interpolation");
      }
      return value;
    };
  }
  if (isUnitIntervalProperty(property)) {
    return (value) => (isFiniteIn(value, 0, 1) ? value : fail(`${property} must be between 0 and 1`));
  }
  if (isRotationProperty(property)) {
    return (value) => {
      if (!isFiniteVector(value, 4)) fail(`${property} requires 4 finite components`);
      const divisor = quaternionDivisor(value) ?? fail("quaternion must have nonzero finite length");
      return copy ? divided(value, divisor) : value;
    };
  }
  return (value) => {
    if (!isFiniteVector(value, 3)) fail(`${property} requires 3 finite components`);
    return copy ? [value[0], value[1], value[2]] : value;
  };
}

// An overshooting curve extrapolates past both keys; the result must stay representable.
function overshootStaysFinite(a: readonly number[], b: readonly number[], bezier: BezierControls): boolean {
  const y1 = bezier[1];
  const y2 = bezier[3];
  for (let i = 0; i < a.length; i++) {
    if (a[i] === b[i]) continue;
    if (!Number.isFinite(a[i] * (1 - y1) + b[i] * y1) || !Number.isFinite(a[i] * (1 - y2) + b[i] * y2)) {
      return false;
    }
  }
  return true;
}

/**
 * Checks a track's keys in one pass, and copies them when `copy` is set. A position or scale curve
 * that overshoots past finite values is reported after every other key rule, as a separate check.
 */
function validateKeys(
  trackId: string,
  property: MotionProperty,
  keys: readonly unknown[],
  durationFrames: number,
  copy: boolean,
): MotionKey[] {
  const boundedLabel = isUnitIntervalProperty(property) ? "opacity and morph" : undefined;
  const checkValue = valueRule(property, copy);
  const transform = property === "position" || property === "scale";
  const count = keys.length;
  const copies: MotionKey[] = copy ? new Array<MotionKey>(count) : [];
  let previousFrame = -1;
  let previousValue: MotionValue | undefined;
  let previousBezier: BezierControls | undefined;
  let overshoots = false;
  for (let k = 0; k < count; k++) {
    const key = keys[k];
    if (!isRecord(key) || !isIntegerIn(key.frame, previousFrame + 1, durationFrames - 1)) {
      fail(`keys of ${trackId} must have unique, increasing frames within the duration`);
    }
    const { frame, interpolation, bezier } = key;
    previousFrame = frame;
    if (!isInterpolation(interpolation)) fail("interpolation must be hold, linear, smooth or bezier");
    if (interpolation === "bezier" || bezier !== undefined) {
      checkEasingControls(interpolation, bezier, boundedLabel);
    }
    const value = checkValue(key.value, interpolation);
    if (
      transform &&
      previousBezier !== undefined &&
      !overshoots &&
      !overshootStaysFinite(previousValue as number[], value as number[], previousBezier)
    ) {
      overshoots = true;
    }
    previousValue = value;
    previousBezier = bezier;
    if (!copy) continue;
    copies[k] =
      bezier === undefined
        ? { frame, value, interpolation }
        : { frame, value, interpolation, bezier: [bezier[0], bezier[1], bezier[2], bezier[3]] };
  }
  if (overshoots) fail("bezier transform control values must remain finite");
  return copy ? copies : (keys as MotionKey[]);
}

function validateTracks(
  tracks: unknown,
  durationFrames: number,
  copy: boolean,
  trusted?: ReadonlySet<unknown>,
  fresh?: ReadonlySet<unknown>,
): MotionTrack[] {
  if (!Array.isArray(tracks) || tracks.length > motionLimits.maxTracks) {
    fail("tracks must be an array of at most 4096 tracks");
  }
  const ids = new Set<string>();
  const bindings = new Set<string>();
  let keyCount = 0;
  return tracks.map((track: unknown, index): MotionTrack => {
    if (
      !isRecord(track) ||
      !isAnimationIdentity(track.id) ||
      !isAnimationIdentity(track.target) ||
      !isMotionProperty(track.property)
    ) {
      fail(`track ${index} has an invalid id, target or property`);
    }
    const { id, target, property } = track;
    if (ids.has(id)) fail(`duplicate track id ${id}`);
    ids.add(id);
    const binding = `${target}/${property}`;
    if (bindings.has(binding)) fail(`duplicate binding ${binding}`);
    bindings.add(binding);
    const { keys } = track;
    if (!Array.isArray(keys) || keys.length === 0 || (keyCount += keys.length) > motionLimits.maxKeys) {
      fail("each track needs keys, with at most 100000 keys in total");
    }
    // A track this module made under the same length is valid and normal as it stands.
    if (trusted?.has(track)) return track as unknown as MotionTrack;
    const copyKeys = copy && !fresh?.has(track);
    const validKeys = validateKeys(id, property, keys, durationFrames, copyKeys);
    return copyKeys ? { id, target, property, keys: validKeys } : (track as unknown as MotionTrack);
  });
}

function validateShotEnd(end: unknown): ShotEnd {
  if (
    !isRecord(end) ||
    !isFiniteVector(end.position, 3) ||
    !isFiniteVector(end.quaternion, 4) ||
    !isFiniteIn(end.fov, motionLimits.minLensFov, motionLimits.maxLensFov)
  ) {
    fail("shot ending camera pose or lens is invalid");
  }
  const divisor =
    quaternionDivisor(end.quaternion) ?? fail("shot ending quaternion must have nonzero finite length");
  return {
    position: end.position.slice() as Vec3,
    quaternion: divided(end.quaternion, divisor),
    fov: end.fov,
  };
}

function validateShot(
  shot: unknown,
  ids: Set<string>,
  earliestStart: number,
  durationFrames: number,
): MotionShot {
  if (
    !isRecord(shot) ||
    !isAnimationIdentity(shot.id) ||
    ids.has(shot.id) ||
    !isName(shot.name, motionLimits.maxNameLength)
  ) {
    fail("shot needs a unique id and name");
  }
  ids.add(shot.id);
  const { camera, startFrame, endFrame } = shot;
  if (camera !== undefined && !isAnimationIdentity(camera)) fail("shot camera must be a stable identity");
  if (
    !isIntegerIn(startFrame, earliestStart, durationFrames - 1) ||
    !isIntegerIn(endFrame, startFrame + 1, durationFrames)
  ) {
    fail("shots must be ordered, non-overlapping ranges inside the duration");
  }
  const { position, fov, near, far } = shot;
  if (!isFiniteVector(position, 3) || !isFiniteVector(shot.quaternion, 4)) {
    fail("shot camera pose is invalid");
  }
  const divisor = quaternionDivisor(shot.quaternion);
  if (
    divisor === null ||
    !isFiniteIn(fov, motionLimits.minLensFov, motionLimits.maxLensFov) ||
    !isFiniteNumber(near) ||
    near <= 0 ||
    !isFiniteNumber(far) ||
    far <= near
  ) {
    fail("shot lens is invalid");
  }
  const { interpolation } = shot;
  if (interpolation !== undefined && !isInterpolation(interpolation)) {
    fail("shot interpolation must be hold, linear, smooth or bezier");
  }
  const bezier = validateEasingControls(interpolation ?? "smooth", shot.bezier, "camera movement");
  const end = shot.end === undefined ? undefined : validateShotEnd(shot.end);
  return {
    id: shot.id,
    name: shot.name.trim(),
    ...(camera !== undefined && { camera }),
    startFrame,
    endFrame,
    position: position.slice() as Vec3,
    quaternion: divided(shot.quaternion, divisor),
    fov,
    near,
    far,
    ...(end !== undefined && { end }),
    ...(interpolation !== undefined && { interpolation }),
    ...(bezier !== undefined && { bezier }),
  };
}

function validateShots(shots: unknown, durationFrames: number): MotionShot[] {
  if (!Array.isArray(shots) || shots.length > motionLimits.maxShots) {
    fail("shots must contain at most 4096 shots");
  }
  const ids = new Set<string>();
  let earliestStart = 0;
  return shots.map((shot: unknown) => {
    const valid = validateShot(shot, ids, earliestStart, durationFrames);
    earliestStart = valid.endFrame;
    return valid;
  });
}

/**
 * Checks a take and returns a normalised copy in canonical member order that shares nothing with
 * the input; throws on the first broken rule. Members the records do not define are dropped.
 */
export function validateMotionDocument(value: unknown): MotionDocument {
  return checkedDocument(value, true);
}

/**
 * The same checks; without `copyTracks` the result keeps the input's own tracks, unnormalised,
 * which spares copying every key when the result is only needed as proof that the input is valid.
 */
export function checkedDocument(value: unknown, copyTracks: boolean): MotionDocument {
  return checkedWith(value, copyTracks);
}

/**
 * The validated copy of a take made from `copy`, an earlier validated copy, by an edit: the tracks
 * it shares with `copy` are kept as they are (still checked for unique ids and bindings and the key
 * limit), every other part is checked and copied. A new length bounds only the key frames, so a
 * shared track whose last key is within it is kept as well. Tracks in `fresh` were built by the
 * edit alone, in canonical form from normal values, and are shared with nothing: they are checked
 * fully but kept as they stand rather than copied.
 */
export function revalidatedEdit(
  edited: MotionDocument,
  copy: MotionDocument,
  fresh?: ReadonlySet<MotionTrack>,
): MotionDocument {
  const within = (track: MotionTrack) => track.keys[track.keys.length - 1].frame < edited.durationFrames;
  const trusted = new Set<unknown>(
    edited.durationFrames === copy.durationFrames ? copy.tracks : copy.tracks.filter(within),
  );
  return checkedWith(edited, true, trusted, fresh);
}

// Takes this module made as normalised copies. They are never changed in place (edits build new
// ones), so an edit may start from one as it stands instead of copying it first.
const normalised = new WeakSet<object>();

/** The take is one this module made by a checked copy: valid and normal as it stands. */
export function isNormalisedDocument(value: unknown): value is MotionDocument {
  return typeof value === "object" && value !== null && normalised.has(value);
}

function checkedWith(
  value: unknown,
  copyTracks: boolean,
  trusted?: ReadonlySet<unknown>,
  fresh?: ReadonlySet<unknown>,
): MotionDocument {
  if (!isRecord(value) || value.version !== 1) fail("version must be 1");
  const fps = validateFrameRate(value.fps);
  const { durationFrames } = value;
  if (!isIntegerIn(durationFrames, 1, motionLimits.maxDurationFrames)) {
    fail("durationFrames must be an integer from 1 to 10000000");
  }
  const tracks = validateTracks(value.tracks, durationFrames, copyTracks, trusted, fresh);
  const shots = value.shots === undefined ? undefined : validateShots(value.shots, durationFrames);
  const audio = value.audio === undefined ? undefined : validateAudioClips(value.audio, durationFrames);
  const document: MotionDocument = {
    version: 1,
    fps,
    durationFrames,
    tracks,
    ...(shots !== undefined && { shots }),
    ...(audio !== undefined && { audio }),
  };
  if (copyTracks) normalised.add(document);
  return document;
}
