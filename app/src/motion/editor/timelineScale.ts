// Where frames sit on the timeline and how zoom keeps a frame under the same screen point.

export const minZoom = 1;
export const maxZoom = 8;

/** Ruler ticks: about ten per visible width at any zoom, on steps of 1, 2 or 5 times a power of ten. */
export function timelineTicks(length: number, zoom: number): number[] {
  const n = Math.max(0, length - 1);
  if (n === 0) return [0];
  const wanted = Math.max(1, n / (10 * zoom));
  const power = 10 ** Math.floor(Math.log10(wanted));
  const step =
    [power, 2 * power, 5 * power, 10 * power].find((candidate) => candidate >= wanted) ?? 10 * power;
  const ticks: number[] = [];
  for (let frame = 0; frame <= n; frame += step) ticks.push(frame);
  return ticks;
}

/** A frame's place along a lane, 0 to 1. */
export function frameFraction(frame: number, durationFrames: number): number {
  return frame / Math.max(1, durationFrames - 1);
}

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

export interface ZoomAnchorInput {
  rulerLeft: number;
  rulerWidth: number;
  visibleWidth: number;
  playheadFraction: number;
  pointerX?: number;
  /** The left edge of the ruler's visible part, after the names column. */
  visibleRulerLeft: number;
}

/** The point that stays put while zooming: the pointer, else the playhead on screen, else the middle. */
export function zoomAnchor(input: ZoomAnchorInput): { fraction: number; screen: number } {
  const { rulerLeft, rulerWidth, visibleWidth } = input;
  const a = clamp(input.visibleRulerLeft, 0, visibleWidth);
  const playhead = rulerLeft + rulerWidth * input.playheadFraction;
  let c: number;
  if (input.pointerX !== undefined) c = clamp(input.pointerX, a, visibleWidth);
  else if (playhead >= Math.max(a, rulerLeft) && playhead <= visibleWidth) c = playhead;
  else c = (a + visibleWidth) / 2;
  const fraction = clamp((c - rulerLeft) / Math.max(1, rulerWidth), 0, 1);
  return { fraction, screen: rulerLeft + fraction * rulerWidth };
}

export const clampZoom = (factor: number) => clamp(factor, minZoom, maxZoom);

const lineHeight = 16;

/** The zoom after one Ctrl/Cmd wheel event: at most a factor of e^0.4 either way. */
export function wheelZoom(current: number, deltaY: number, deltaMode: number, areaWidth: number): number {
  const pixels = deltaMode === 1 ? deltaY * lineHeight : deltaMode === 2 ? deltaY * areaWidth : deltaY;
  return clampZoom(current * Math.exp(-clamp(pixels, -200, 200) * 0.002));
}
