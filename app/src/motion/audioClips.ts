import type { AudioClip } from "./document";
import { motionLimits } from "./document";
import { hasControlCharacter, isFiniteIn, isIntegerIn, isName, isRecord } from "./checks";
import { isAnimationIdentity } from "./properties";

const maxAudioPathLength = 1024;
const audioExtensions = /\.(wav|mp3|ogg|m4a|aac|flac|webm)$/i;
// Backslash, percent, query, fragment and drive colon.
const forbiddenPathCharacters = /[\\%?#:]/;

/** A project-relative audio file path without hidden, empty or parent segments. */
export function isAudioSourcePath(value: unknown): value is string {
  if (typeof value !== "string" || value.length > maxAudioPathLength) return false;
  if (
    forbiddenPathCharacters.test(value) ||
    hasControlCharacter(value, false) ||
    !audioExtensions.test(value)
  )
    return false;
  return value.split("/").every((segment) => segment !== "" && !segment.startsWith("."));
}

function fail(rule: string): never {
  throw new Error(`Invalid motion audio: ${rule}`);
}

/** Checks the clips of a take `takeFrames` long and returns normalised copies. */
export function validateAudioClips(value: unknown, takeFrames: number): AudioClip[] {
  if (!Array.isArray(value) || value.length > motionLimits.maxClips) fail("expected at most 128 clips");
  const ids = new Set<string>();
  return value.map((clip: unknown): AudioClip => {
    if (!isRecord(clip) || !isAnimationIdentity(clip.id) || ids.has(clip.id)) fail("clip IDs must be unique");
    ids.add(clip.id);
    if (!isName(clip.name, motionLimits.maxNameLength)) fail("clip name is required");
    if (!isAudioSourcePath(clip.source)) fail("choose a project audio file");
    const { startFrame, durationFrames } = clip;
    if (
      !isIntegerIn(startFrame, 0, takeFrames - 1) ||
      !isIntegerIn(durationFrames, 1, takeFrames - startFrame)
    ) {
      fail("clip must fit within the take");
    }
    const { offsetSeconds, gain, muted } = clip;
    if (
      !isFiniteIn(offsetSeconds, 0, motionLimits.maxOffsetSeconds) ||
      !isFiniteIn(gain, 0, 1) ||
      typeof muted !== "boolean"
    ) {
      fail("invalid source offset, volume or mute");
    }
    const { fadeInFrames, fadeOutFrames } = clip;
    if (
      !isIntegerIn(fadeInFrames, 0, durationFrames) ||
      !isIntegerIn(fadeOutFrames, 0, durationFrames) ||
      fadeInFrames + fadeOutFrames > durationFrames
    ) {
      fail("fades must fit within the clip");
    }
    return {
      id: clip.id,
      name: clip.name.trim(),
      source: clip.source,
      startFrame,
      durationFrames,
      offsetSeconds,
      gain,
      muted,
      fadeInFrames,
      fadeOutFrames,
    };
  });
}
