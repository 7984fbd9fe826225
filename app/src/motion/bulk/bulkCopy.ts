// Copying one object's channels to many: the plan checks everything and fixes each destination's
// shift before any track is built, so a preview and an apply of the same inputs agree.
import type { MotionDocument, MotionKey, MotionTrack, Vec3 } from "../document";
import { copyMotionValue, motionLimits } from "../document";
import { freeIdCounter } from "../freeIds";
import { isNormalisedDocument, revalidatedEdit, validateMotionDocument } from "../validate";
import { bulkFail, validateBulkAnimation, type BulkAnimation } from "./request";
import { frameLabel, positionLabels, seededUnits } from "./seededUnit";

export interface DestinationOffset {
  target: string;
  frame: number;
  position: Vec3;
}

export interface BulkCopySummary {
  targets: number;
  copiedTracks: number;
  copiedKeys: number;
  replacedTracks: number;
  totalTracks: number;
  totalKeys: number;
  firstFrame: number;
  lastFrame: number;
}

export interface BulkCopyPlan {
  document: MotionDocument;
  request: BulkAnimation;
  sourceTracks: MotionTrack[];
  /** Destination tracks that a copy meets, by target and then property. */
  existing: Map<string, Map<string, MotionTrack>>;
  offsets: DestinationOffset[];
  summary: BulkCopySummary;
}

const limitRule = "result exceeds 4096 tracks or 100000 keys; reduce the destination count";
const axes = [0, 1, 2] as const;

function sourceTracksOf(document: MotionDocument, request: BulkAnimation): MotionTrack[] {
  const wanted = request.properties && new Set<string>(request.properties);
  const tracks = document.tracks.filter(
    (track) => track.target === request.sourceTarget && (!wanted || wanted.has(track.property)),
  );
  if (tracks.length === 0 || (wanted && tracks.length !== wanted.size)) {
    bulkFail("source is missing requested animation channels");
  }
  return tracks;
}

function tracksByTarget(document: MotionDocument): Map<string, Map<string, MotionTrack>> {
  const byTarget = new Map<string, Map<string, MotionTrack>>();
  for (const track of document.tracks) {
    let channels = byTarget.get(track.target);
    if (!channels) byTarget.set(track.target, (channels = new Map()));
    channels.set(track.property, track);
  }
  return byTarget;
}

function offsetOf(request: BulkAnimation, target: string, place: number): DestinationOffset {
  const { random, positionOffset } = request;
  const frame = (request.frameOffset ?? 0) + place * (request.staggerFrames ?? 0);
  const position: Vec3 = positionOffset
    ? [positionOffset[0], positionOffset[1], positionOffset[2]]
    : [0, 0, 0];
  if (!random) return { target, frame, position };
  const unit = seededUnits(random.seed, target);
  const jitter = random.frameJitter ?? 0;
  const variation = Math.floor(unit(frameLabel) * (2 * jitter + 1)) - jitter;
  const spread = random.positionJitter;
  for (const axis of axes) position[axis] += (unit(positionLabels[axis]) * 2 - 1) * (spread?.[axis] ?? 0);
  return { target, frame: frame + variation, position };
}

function keyCount(tracks: readonly MotionTrack[]): number {
  let count = 0;
  for (const track of tracks) count += track.keys.length;
  return count;
}

function checkFinitePositions(sourceTracks: readonly MotionTrack[], offsets: readonly DestinationOffset[]) {
  for (const track of sourceTracks) {
    if (track.property !== "position") continue;
    for (const { position } of offsets) {
      for (const key of track.keys) {
        const value = key.value as Vec3;
        for (const axis of axes) {
          if (!Number.isFinite(value[axis] + position[axis]))
            bulkFail("position offset overflows finite coordinates");
        }
      }
    }
  }
}

/** Checks the take and the request and fixes every destination's shift; throws on the first broken rule. */
export function planBulkCopy(document: unknown, request: unknown): BulkCopyPlan {
  // The editor's take is a checked copy already; a take from elsewhere is checked and copied.
  const take = isNormalisedDocument(document) ? document : validateMotionDocument(document);
  const valid = validateBulkAnimation(request);
  const sourceTracks = sourceTracksOf(take, valid);
  if (sourceTracks.length * valid.targets.length > motionLimits.maxTracks) bulkFail(limitRule);

  const byTarget = tracksByTarget(take);
  const existing = new Map<string, Map<string, MotionTrack>>();
  const replaced = new Set<MotionTrack>();
  const offsets = valid.targets.map((target, place) => {
    const channels = byTarget.get(target);
    for (const source of sourceTracks) {
      const met = channels?.get(source.property);
      if (!met) continue;
      if (valid.collision === "reject") {
        bulkFail(`${target} already has a ${source.property} track; choose replace explicitly`);
      }
      replaced.add(met);
      let kept = existing.get(target);
      if (!kept) existing.set(target, (kept = new Map()));
      kept.set(source.property, met);
    }
    return offsetOf(valid, target, place);
  });

  const copiedTracks = sourceTracks.length * offsets.length;
  const copiedKeys = keyCount(sourceTracks) * offsets.length;
  const totalTracks = take.tracks.length - replaced.size + copiedTracks;
  const totalKeys = keyCount(take.tracks) - keyCount([...replaced]) + copiedKeys;
  if (totalTracks > motionLimits.maxTracks || totalKeys > motionLimits.maxKeys) bulkFail(limitRule);

  const first = Math.min(...sourceTracks.map((track) => track.keys[0].frame));
  const last = Math.max(...sourceTracks.map((track) => track.keys[track.keys.length - 1].frame));
  let firstFrame = Infinity;
  let lastFrame = -Infinity;
  for (const { frame } of offsets) {
    firstFrame = Math.min(firstFrame, first + frame);
    lastFrame = Math.max(lastFrame, last + frame);
  }
  checkFinitePositions(sourceTracks, offsets);
  if (firstFrame < 0 || lastFrame >= take.durationFrames) {
    bulkFail("copied keys fall outside the take; adjust offsets or duration");
  }
  return {
    document: take,
    request: valid,
    sourceTracks,
    existing,
    offsets,
    summary: {
      targets: offsets.length,
      copiedTracks,
      copiedKeys,
      replacedTracks: replaced.size,
      totalTracks,
      totalKeys,
      firstFrame,
      lastFrame,
    },
  };
}

export function bulkCopySummary(document: unknown, request: unknown): BulkCopySummary {
  return planBulkCopy(document, request).summary;
}

/** The source's keys moved by one destination's offset, in a new list of new keys. */
function shiftedKeys(
  keys: readonly MotionKey[],
  offset: DestinationOffset,
  isPosition: boolean,
): MotionKey[] {
  const { frame, position } = offset;
  const shifted = new Array<MotionKey>(keys.length);
  for (let k = 0; k < keys.length; k++) {
    const key = keys[k];
    const at = key.value as Vec3;
    // Tens of thousands of keys at a time: the three sums are written out rather than mapped.
    const value = isPosition
      ? [at[0] + position[0], at[1] + position[1], at[2] + position[2]]
      : copyMotionValue(key.value);
    const { bezier } = key;
    shifted[k] =
      bezier === undefined
        ? { frame: key.frame + frame, value, interpolation: key.interpolation }
        : {
            frame: key.frame + frame,
            value,
            interpolation: key.interpolation,
            bezier: [bezier[0], bezier[1], bezier[2], bezier[3]],
          };
  }
  return shifted;
}

export function applyBulkCopy(
  document: unknown,
  request: unknown,
): { document: MotionDocument; summary: BulkCopySummary } {
  const plan = planBulkCopy(document, request);
  const { document: take, sourceTracks } = plan;
  const nextId = freeIdCounter(
    take.tracks.map((track) => track.id),
    "track-",
  );
  const swapped = new Map<MotionTrack, MotionTrack>();
  const built = new Set<MotionTrack>();
  const tracks = take.tracks.slice();
  for (const offset of plan.offsets) {
    const channels = plan.existing.get(offset.target);
    for (const source of sourceTracks) {
      const met = channels?.get(source.property);
      const track: MotionTrack = {
        id: met ? met.id : nextId(),
        target: offset.target,
        property: source.property,
        keys: shiftedKeys(source.keys, offset, source.property === "position"),
      };
      built.add(track);
      if (met) swapped.set(met, track);
      else tracks.push(track);
    }
  }
  if (swapped.size > 0) {
    for (let t = 0; t < take.tracks.length; t++) tracks[t] = swapped.get(tracks[t]) ?? tracks[t];
  }
  // The take's own tracks were checked with it and the copies, built here from its normal keys, are
  // new: both are checked where they stand, and the result goes to the editor unchecked.
  return { document: revalidatedEdit({ ...take, tracks }, take, built), summary: plan.summary };
}
