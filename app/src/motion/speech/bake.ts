// Baking mouth cues into morph keys: each frame blends the current shape's weights towards the next
// shape's over the cue's last frames, and held runs keep only their first and last key.
import type { MotionDocument, MotionKey, MotionTrack } from "../document";
import { motionLimits } from "../document";
import { freeIdCounter } from "../freeIds";
import { isNormalisedDocument, revalidatedEdit, validateMotionDocument } from "../validate";
import type { MouthCue, MouthShape } from "./mouthCues";
import { performanceFail } from "./mouthCues";
import { mouthChannels, validateCharacterPerformance, type MouthWeights } from "./performance";

export interface BakeSummary {
  cues: number;
  channels: number;
  keys: number;
  replacedChannels: number;
}

const defaultTransition = 2;
const rangeSlack = 0.001;

/** How far the mouth has moved towards the next shape at `t` seconds, 0..1. */
function blend(cue: MouthCue, t: number, fps: number, transition: number): number {
  if (transition <= 0) return 0;
  const window = Math.min(transition, ((cue.end - cue.start) * fps) / 2);
  const p = 1 - ((cue.end - t) * fps) / window;
  return Math.min(1, Math.max(0, p));
}

/** Adds a key at `frame`, or stretches a held run by moving its last key there. */
function addWeight(keys: MotionKey[], frame: number, value: number): boolean {
  const n = keys.length;
  if (n >= 2 && keys[n - 1].value === value && keys[n - 2].value === value) {
    keys[n - 1].frame = frame;
    return false;
  }
  keys.push({ frame, value, interpolation: "linear" });
  return true;
}

function bakedKeys(
  cues: readonly MouthCue[],
  mapping: ReadonlyMap<MouthShape, MouthWeights>,
  channels: readonly string[],
  range: { startFrame: number; endFrame: number },
  fps: number,
  transition: number,
): MotionKey[][] {
  const keys = channels.map((): MotionKey[] => []);
  let added = 0;
  let index = 0;
  for (let frame = range.startFrame; frame < range.endFrame; frame++) {
    const t = (frame - range.startFrame) / fps;
    while (index < cues.length && cues[index].end <= t) index++;
    const cue = index < cues.length && cues[index].start <= t ? cues[index] : undefined;
    const following = cue && cues[index + 1]?.start === cue.end ? cues[index + 1] : undefined;
    const current = cue && mapping.get(cue.value);
    const next = following && mapping.get(following.value);
    const p = cue ? blend(cue, t, fps, transition) : 0;
    channels.forEach((name, channel) => {
      const weight = (current?.get(name) ?? 0) * (1 - p) + (next?.get(name) ?? 0) * p;
      if (addWeight(keys[channel], frame, weight)) added++;
    });
    if (added > motionLimits.maxKeys) {
      performanceFail("baked performance exceeds 100000 keys; shorten the range or reduce mapped controls");
    }
  }
  return keys;
}

export function bakePerformance(
  document: unknown,
  request: unknown,
): { document: MotionDocument; summary: BakeSummary } {
  // The editor's take is a checked copy already; a take from elsewhere is checked and copied.
  const take = isNormalisedDocument(document) ? document : validateMotionDocument(document);
  const valid = validateCharacterPerformance(request);
  const { startFrame, endFrame } = valid;
  const cues = valid.cues ?? [];
  if (endFrame > take.durationFrames) performanceFail("performance extends beyond the take");
  const fps = take.fps.numerator / take.fps.denominator;
  if (cues.length > 0 && cues[cues.length - 1].end * fps > endFrame - startFrame + rangeSlack) {
    performanceFail("mouth cues extend beyond the selected range");
  }
  const channels = mouthChannels(valid.mapping);
  const keys = bakedKeys(
    cues,
    valid.mapping ?? new Map(),
    channels,
    valid,
    fps,
    valid.transitionFrames ?? defaultTransition,
  );
  for (const channel of keys) {
    if (startFrame > 0) channel.unshift({ frame: startFrame - 1, value: 0, interpolation: "linear" });
    if (endFrame < take.durationFrames) channel.push({ frame: endFrame, value: 0, interpolation: "linear" });
  }
  if (channels.length === 0) performanceFail("provide mapped speech, a blink schedule or gaze keys");

  const properties = new Set(channels.map((name) => `morph:${name}`));
  const replaced = new Map<string, MotionTrack>();
  for (const track of take.tracks) {
    if (track.target === valid.target && properties.has(track.property)) replaced.set(track.property, track);
  }
  if (valid.collision === "reject" && replaced.size > 0) {
    performanceFail(
      `${replaced.size} existing channels would be changed; keep manual work or choose replace explicitly`,
    );
  }
  const nextId = freeIdCounter(
    take.tracks.map((track) => track.id),
    "performance-",
  );
  const baked = channels.map((name, channel): MotionTrack => {
    const property = `morph:${name}` as const;
    return {
      id: replaced.get(property)?.id ?? nextId(),
      target: valid.target,
      property,
      keys: keys[channel],
    };
  });
  const kept = take.tracks.filter((track) => !replaced.has(track.property) || track.target !== valid.target);
  return {
    // The take's own tracks were checked with it and the baked ones are new: both are checked where
    // they stand, and the result goes to the editor unchecked.
    document: revalidatedEdit({ ...take, tracks: [...kept, ...baked] }, take, new Set(baked)),
    summary: {
      cues: cues.length,
      channels: baked.length,
      keys: baked.reduce((sum, track) => sum + track.keys.length, 0),
      replacedChannels: replaced.size,
    },
  };
}
