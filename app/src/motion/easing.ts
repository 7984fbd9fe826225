import type { BezierControls, Interpolation } from "./document";

export interface EasingPreset {
  name: string;
  controls: Readonly<BezierControls>;
}

export const easingPresets: readonly EasingPreset[] = [
  { name: "Ease in", controls: [0.42, 0, 1, 1] },
  { name: "Ease out", controls: [0, 0, 0.58, 1] },
  { name: "Ease in/out", controls: [0.42, 0, 0.58, 1] },
];

/** Where the curve editor starts when a key or shot has no controls yet. */
export const defaultEasingHandles: Readonly<BezierControls> = [0.25, 0.1, 0.25, 1];

/**
 * A key or a camera move with another easing: its controls go unless the easing is Bézier and
 * controls are given, since the take refuses controls on any other easing.
 */
export function withEasing<T extends { interpolation?: Interpolation; bezier?: BezierControls }>(
  item: T,
  interpolation: Interpolation,
  bezier?: Readonly<BezierControls>,
): T {
  const { bezier: _previous, ...rest } = item;
  return (
    interpolation === "bezier" && bezier !== undefined
      ? { ...rest, interpolation, bezier: [...bezier] }
      : { ...rest, interpolation }
  ) as T;
}

const newtonSteps = 8;
const bisectionSteps = 40;

/** Eased progress between two keys; bezier curves may overshoot 0..1. */
export function easeProgress(
  progress: number,
  interpolation: Interpolation,
  controls?: Readonly<BezierControls>,
): number {
  if (!Number.isFinite(progress)) throw new Error("Easing progress must be finite");
  const p = Math.min(1, Math.max(0, progress));
  switch (interpolation) {
    case "hold":
      return p === 1 ? 1 : 0;
    case "smooth":
      return p * p * (3 - 2 * p);
    case "bezier":
      if (controls?.length !== 4) throw new Error("Bezier easing needs four controls");
      return cubicBezierEase(p, controls);
    default:
      return p;
  }
}

function cubicBezierEase(p: number, [x1, y1, x2, y2]: Readonly<BezierControls>): number {
  if (p === 0 || p === 1) return p;
  // Past the middle, solve from the far end so precision near 1 is not lost.
  if (p > 0.5) return 1 - solveCubicBezier(1 - p, 1 - x2, 1 - y2, 1 - x1, 1 - y1);
  return solveCubicBezier(p, x1, y1, x2, y2);
}

function solveCubicBezier(q: number, x1: number, y1: number, x2: number, y2: number): number {
  const cx = 3 * x1;
  const bx = 3 * (x2 - x1) - cx;
  const ax = 1 - cx - bx;
  const cy = 3 * y1;
  const by = 3 * (y2 - y1) - cy;
  const ay = 1 - cy - by;
  const curveX = (s: number) => ((ax * s + bx) * s + cx) * s;
  const curveY = (s: number) => ((ay * s + by) * s + cy) * s;

  let lo = 0;
  let hi = 1;
  let s = q;
  for (let step = 0; step < newtonSteps; step++) {
    const err = curveX(s) - q;
    if (Math.abs(err) < 1e-12 * q) return curveY(s);
    if (err < 0) lo = s;
    else hi = s;
    const slope = (3 * ax * s + 2 * bx) * s + cx;
    const newton = slope > 1e-9 ? s - err / slope : Number.NaN;
    s = newton > lo && newton < hi ? newton : (lo + hi) / 2;
  }
  for (let step = 0; step < bisectionSteps; step++) {
    s = (lo + hi) / 2;
    if (curveX(s) < q) lo = s;
    else hi = s;
  }
  return curveY((lo + hi) / 2);
}
