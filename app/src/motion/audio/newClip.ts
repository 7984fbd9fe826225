// A new clip for a project audio file, placed at the playhead for as long as the file and the
// take allow.
import type { AudioClip, MotionDocument } from "../document";

export const takeChangedMessage =
  "The take changed while audio was loading. Add the clip again when editing is available.";

export function clipAtPlayhead(
  document: MotionDocument,
  playhead: number,
  path: string,
  fileSeconds: number,
  id = `audio-${crypto.randomUUID()}`,
): AudioClip {
  const frameSeconds = document.fps.denominator / document.fps.numerator;
  const durationFrames = Math.min(document.durationFrames - playhead, Math.floor(fileSeconds / frameSeconds));
  if (!(durationFrames >= 1)) throw new Error("This file is shorter than one frame.");
  return {
    id,
    name: path.split("/").at(-1) ?? path,
    source: path,
    startFrame: playhead,
    durationFrames,
    offsetSeconds: 0,
    gain: 1,
    muted: false,
    fadeInFrames: 0,
    fadeOutFrames: 0,
  };
}
