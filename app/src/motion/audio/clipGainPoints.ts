// Where a clip's gain bends within a frame window; between points it runs linearly.
import type { AudioClip } from "../document";
import { clipGainAt } from "../sampling";

export interface GainPoint {
  frame: number;
  gain: number;
}

/** The gain points of a clip over the frames from `from` up to, not including, `to`. */
export function clipGainPoints(clip: AudioClip, from: number, to: number): GainPoint[] {
  const clipEnd = clip.startFrame + clip.durationFrames;
  const first = Math.max(from, clip.startFrame);
  const last = Math.min(to, clipEnd);
  if (first >= last) return [];
  const frames = [first, clip.startFrame + clip.fadeInFrames, clipEnd - clip.fadeOutFrames, last];
  const inside = [...new Set(frames.filter((frame) => frame >= first && frame <= last))].sort(
    (a, b) => a - b,
  );
  return inside.map((frame) => ({
    frame,
    // The clip's own end lies past its last frame, where the gain would read 0 regardless of fades.
    gain: frame === clipEnd ? (clip.fadeOutFrames > 0 ? 0 : clip.gain) : clipGainAt(clip, frame),
  }));
}
