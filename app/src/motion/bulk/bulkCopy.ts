// Copying one object's channels to many: the plan checks everything and fixes each destination's
// shift before any track is built, so a preview and an apply of the same inputs agree.
import type { MotionDocument, MotionKey, MotionTrack, Vec3 } from "../document";
import { copyMotionValue, motionLimits } from "../document";
import { freeIdCounter } from "../freeIds";
import { isNormalisedDocument, revalidatedEdit, validateMotionDocument } from "../validate";
import { bulkFail, validateBulkAnimation, type BulkAnimation } from "./request";
import { frameLabel, positionLabel, seededUnit } from "./seededUnit";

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
  const { random } = request;
  const jitter = random?.frameJitter ?? 0;
  const variation = random
    ? Math.floor(seededUnit(random.seed, target, frameLabel) * (2 * jitter + 1)) - jitter
    : 0;
  const frame = (request.frameOffset ?? 0) + place * (request.staggerFrames ?? 0) + variation;
  const position = axes.map((axis) => {
    const fixed = request.positionOffset?.[axis] ?? 0;
    if (!random) return fixed;
    const spread = random.positionJitter?.[axis] ?? 0;
    return fixed + (seededUnit(random.seed, target, positionLabel(axis)) * 2 - 1) * spread;
  }) as Vec3;
  return { target, frame, position };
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

function shiftedKey(key: MotionKey, offset: DestinationOffset, isPosition: boolean): MotionKey {
  const { position } = offset;
  const at = key.value as Vec3;
  // Tens of thousands of keys at a time: the three sums are written out rather than mapped.
  const value = isPosition
    ? [at[0] + position[0], at[1] + position[1], at[2] + position[2]]
    : copyMotionValue(key.value);
  const shifted: MotionKey = { frame: key.frame + offset.frame, value, interpolation: key.interpolation };
  if (key.bezier) shifted.bezier = [...key.bezier];
  return shifted;
}

export function applyBulkCopy(
  document: unknown,
  request: unknown,
): { document: MotionDocument; summary: BulkCopySummary } {
  const plan = planBulkCopy(document, request);
  const { document: take } = plan;
  const nextId = freeIdCounter(
    take.tracks.map((track) => track.id),
    "track-",
  );
  const swapped = new Map<MotionTrack, MotionTrack>();
  const appended: MotionTrack[] = [];
  for (const offset of plan.offsets) {
    const channels = plan.existing.get(offset.target);
    for (const source of plan.sourceTracks) {
      const met = channels?.get(source.property);
      const isPosition = source.property === "position";
      const track: MotionTrack = {
        id: met ? met.id : nextId(),
        target: offset.target,
        property: source.property,
        keys: source.keys.map((key) => shiftedKey(key, offset, isPosition)),
      };
      if (met) swapped.set(met, track);
      else appended.push(track);
    }
  }
  const tracks = [...take.tracks.map((track) => swapped.get(track) ?? track), ...appended];
  // The take's own tracks were checked with it; the copies are checked once here, and the result,
  // a checked copy, goes to the editor without being checked again.
  return { document: revalidatedEdit({ ...take, tracks }, take), summary: plan.summary };
}
