// Where keys sit on a lane drawn as one picture: which key a pointer lands on, which key the row
// offers to the keyboard, and which rows of a long list are in view.
import { frameFraction } from "./timelineScale";

/** How close, in pixels, a press must land to a key's centre to pick it. */
export const keyHitRadius = 7;

/** The index of the first key at or after `frame` in keys sorted by frame. */
function firstAtOrAfter(keys: readonly { frame: number }[], frame: number): number {
  let low = 0;
  let high = keys.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (keys[middle].frame < frame) low = middle + 1;
    else high = middle;
  }
  return low;
}

/** The frame of the key nearest `frame` (the earlier one on a tie), or undefined without keys. */
export function nearestKeyFrame(keys: readonly { frame: number }[], frame: number): number | undefined {
  const after = firstAtOrAfter(keys, frame);
  const next = keys[after];
  const previous = keys[after - 1];
  if (previous === undefined) return next?.frame;
  if (next === undefined) return previous.frame;
  return frame - previous.frame <= next.frame - frame ? previous.frame : next.frame;
}

/** The frame of the key whose centre lies within `keyHitRadius` of `x` along a lane, else undefined. */
export function keyAtPoint(
  keys: readonly { frame: number }[],
  x: number,
  laneWidth: number,
  durationFrames: number,
): number | undefined {
  if (keys.length === 0 || !(laneWidth > 0)) return undefined;
  const frame = (x / laneWidth) * Math.max(1, durationFrames - 1);
  const nearest = nearestKeyFrame(keys, frame);
  if (nearest === undefined) return undefined;
  const distance = Math.abs(frameFraction(nearest, durationFrames) * laneWidth - x);
  return distance <= keyHitRadius ? nearest : undefined;
}

/** The key a row offers as a button: the key to focus when the row has it, else the one nearest the playhead. */
export function reachableKeyFrame(
  keys: readonly { frame: number }[],
  playhead: number,
  focusFrame: number | undefined,
): number | undefined {
  if (focusFrame !== undefined && keys[firstAtOrAfter(keys, focusFrame)]?.frame === focusFrame)
    return focusFrame;
  return nearestKeyFrame(keys, playhead);
}

/**
 * The frame of the first or last key, or of the key before or after the one at `frame`, in keys
 * sorted by frame; undefined when there is none that way.
 */
export function steppedKeyFrame(
  keys: readonly { frame: number }[],
  frame: number,
  step: "first" | "previous" | "next" | "last",
): number | undefined {
  if (step === "first") return keys[0]?.frame;
  if (step === "last") return keys.at(-1)?.frame;
  const at = firstAtOrAfter(keys, frame);
  if (step === "previous") return keys[at - 1]?.frame;
  return keys[keys[at]?.frame === frame ? at + 1 : at]?.frame;
}

export interface RowWindow {
  /** First row drawn. */
  start: number;
  /** One past the last row drawn. */
  end: number;
}

/** The rows that meet the visible height, with `overscan` more on each side, clamped to the list. */
export function rowWindow(
  scrollTop: number,
  viewHeight: number,
  rowHeight: number,
  count: number,
  overscan: number,
): RowWindow {
  const first = Math.floor(Math.max(0, scrollTop) / rowHeight);
  const last = Math.ceil((Math.max(0, scrollTop) + Math.max(0, viewHeight)) / rowHeight);
  return {
    start: Math.min(count, Math.max(0, first - overscan)),
    end: Math.min(count, Math.max(0, last + overscan)),
  };
}
