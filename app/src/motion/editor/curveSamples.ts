// The curve view's samples: evenly spread frames plus a point just before every key, so hold steps
// draw as vertical jumps.
import type { MotionDocument, MotionTrack, MotionValue } from "../document";
import { sampleTracks } from "../sampling";

export const maxEvenCurveFrames = 401;

export function curveFrames(durationFrames: number, track: MotionTrack): number[] {
  const n = Math.min(maxEvenCurveFrames, durationFrames);
  const last = durationFrames - 1;
  const frames = new Set<number>();
  for (let k = 0; k < n; k++) frames.add((k * last) / Math.max(1, n - 1));
  for (const key of track.keys) {
    frames.add(key.frame);
    frames.add(Math.max(0, key.frame - 0.001));
  }
  return [...frames].sort((a, b) => a - b);
}

export function valueComponents(value: MotionValue): number[] {
  if (typeof value === "boolean") return [value ? 1 : 0];
  return typeof value === "number" ? [value] : value;
}

export interface CurveData {
  frames: number[];
  /** One list of values per component. */
  components: number[][];
  low: number;
  high: number;
}

export function curveData(document: MotionDocument, track: MotionTrack): CurveData {
  const single: MotionDocument = { ...document, tracks: [track], shots: undefined, audio: undefined };
  const frames = curveFrames(document.durationFrames, track);
  const components: number[][] = [];
  let min = Infinity;
  let max = -Infinity;
  for (const frame of frames) {
    valueComponents(sampleTracks(single, frame)[0].value).forEach((value, index) => {
      (components[index] ??= []).push(value);
      min = Math.min(min, value);
      max = Math.max(max, value);
    });
  }
  const margin = Math.max(0.1, (max - min) * 0.12);
  return { frames, components, low: min - margin, high: max + margin };
}
