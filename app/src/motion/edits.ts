import type {
  AudioClip,
  MotionDocument,
  MotionKey,
  MotionProperty,
  MotionShot,
  MotionTrack,
  MotionValue,
  Quat,
  Vec3,
} from "./document";
import { copyMotionValue } from "./document";
import { isNormalisedDocument, revalidatedEdit, validateMotionDocument } from "./validate";

/** One change of a take; edits carry whole records, never partial patches. */
export type MotionEdit =
  | { type: "key"; target: string; property: MotionProperty; key: MotionKey }
  | { type: "move-key"; track: string; from: number; to: number }
  | { type: "remove-key"; track: string; frame: number }
  | { type: "remove-track"; track: string }
  | { type: "duration"; frames: number }
  | { type: "shot"; shot: MotionShot }
  | { type: "remove-shot"; id: string }
  | { type: "audio"; clip: AudioClip }
  | { type: "remove-audio"; id: string };

export type KeyEdit = Extract<MotionEdit, { type: "key" }>;

export interface Pose {
  position: Vec3;
  quaternion: Quat;
  scale: Vec3;
}

const byFrame = (a: MotionKey, b: MotionKey) => a.frame - b.frame;
const byStartFrame = (a: MotionShot, b: MotionShot) => a.startFrame - b.startFrame;

/** Index of the track bound to that target and property, or −1. */
function channelIndex(document: MotionDocument, target: string, property: string): number {
  return document.tracks.findIndex((track) => track.target === target && track.property === property);
}

/** The lowest free "track-<n>" id, n from 1. */
function nextTrackId(tracks: readonly MotionTrack[]): string {
  const ids = new Set(tracks.map((track) => track.id));
  let n = 1;
  while (ids.has(`track-${n}`)) n++;
  return `track-${n}`;
}

function trackIndex(document: MotionDocument, id: string): number {
  const index = document.tracks.findIndex((track) => track.id === id);
  if (index < 0) throw new Error("That track no longer exists.");
  return index;
}

/** The take with the track at `index` replaced, or removed when it has no keys left. */
function withTrack(document: MotionDocument, index: number, track: MotionTrack): MotionDocument {
  const tracks =
    track.keys.length === 0
      ? document.tracks.filter((_, i) => i !== index)
      : document.tracks.map((existing, i) => (i === index ? track : existing));
  return { ...document, tracks };
}

// Builds the edited take without touching the input; arrays and records it does not change are shared.
function withEdit(document: MotionDocument, edit: MotionEdit): MotionDocument {
  switch (edit.type) {
    case "key": {
      const index = channelIndex(document, edit.target, edit.property);
      const track = document.tracks[index] ?? {
        id: nextTrackId(document.tracks),
        target: edit.target,
        property: edit.property,
        keys: [],
      };
      const keys = [...track.keys.filter((key) => key.frame !== edit.key.frame), edit.key].sort(byFrame);
      if (index < 0) return { ...document, tracks: [...document.tracks, { ...track, keys }] };
      return withTrack(document, index, { ...track, keys });
    }
    case "move-key": {
      const index = trackIndex(document, edit.track);
      const track = document.tracks[index];
      const moving = track.keys.find((key) => key.frame === edit.from);
      if (moving === undefined) throw new Error("That keyframe no longer exists.");
      if (edit.to !== edit.from && track.keys.some((key) => key.frame === edit.to)) {
        throw new Error("There is already a keyframe at that frame.");
      }
      const keys = track.keys.map((key) => (key === moving ? { ...key, frame: edit.to } : key)).sort(byFrame);
      return withTrack(document, index, { ...track, keys });
    }
    case "remove-key": {
      const index = trackIndex(document, edit.track);
      const track = document.tracks[index];
      return withTrack(document, index, {
        ...track,
        keys: track.keys.filter((key) => key.frame !== edit.frame),
      });
    }
    case "remove-track": {
      const index = trackIndex(document, edit.track);
      return { ...document, tracks: document.tracks.filter((_, i) => i !== index) };
    }
    case "duration":
      return { ...document, durationFrames: edit.frames };
    case "shot": {
      const others = (document.shots ?? []).filter((shot) => shot.id !== edit.shot.id);
      return { ...document, shots: [...others, edit.shot].sort(byStartFrame) };
    }
    case "remove-shot":
      return { ...document, shots: (document.shots ?? []).filter((shot) => shot.id !== edit.id) };
    case "audio": {
      const others = (document.audio ?? []).filter((clip) => clip.id !== edit.clip.id);
      return { ...document, audio: [...others, edit.clip] };
    }
    case "remove-audio":
      return { ...document, audio: (document.audio ?? []).filter((clip) => clip.id !== edit.id) };
    default:
      throw new Error(`Unknown motion edit ${String((edit as { type: unknown }).type)}`);
  }
}

/**
 * Applies one edit and returns the new take, validated; the input is never changed. A take this
 * module made shares the tracks the edit left alone with the result; any other input is copied
 * first, so the result shares nothing with it.
 */
export function applyMotionEdit(document: MotionDocument, edit: MotionEdit): MotionDocument {
  // Only what the edit changed is checked and copied again.
  const base = isNormalisedDocument(document) ? document : validateMotionDocument(document);
  return revalidatedEdit(withEdit(base, edit), base);
}

/** Sets `value` at `frame`, keeping the easing of a key already there. */
export function keyEdit(
  document: MotionDocument,
  target: string,
  property: MotionProperty,
  frame: number,
  value: MotionValue,
): KeyEdit {
  const channel = document.tracks[channelIndex(document, target, property)] as MotionTrack | undefined;
  const existing = channel?.keys.find((key) => key.frame === frame);
  const interpolation = existing?.interpolation ?? (property === "visible" ? "hold" : "linear");
  const key: MotionKey = { frame, value: copyMotionValue(value), interpolation };
  if (existing?.bezier !== undefined) key.bezier = [...existing.bezier];
  return { type: "key", target, property, key };
}

/** Position, rotation and scale keys for one object at one frame, applied together as one step. */
export function poseEdits(document: MotionDocument, target: string, frame: number, pose: Pose): KeyEdit[] {
  return [
    keyEdit(document, target, "position", frame, pose.position),
    keyEdit(document, target, "quaternion", frame, pose.quaternion),
    keyEdit(document, target, "scale", frame, pose.scale),
  ];
}
