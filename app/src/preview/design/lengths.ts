// Lengths as the designer writes them: rounded to a field's step and shown in metres.

/** Decimals a value of this step is written with: one more than the step's own, at most 6. */
export function stepDecimals(step: number): number {
  const own = step > 0 ? Math.max(0, Math.ceil(-Math.log10(step))) : 0;
  return Math.min(6, own + 1);
}

/** A number written with at most `decimals` places, trailing zeros dropped. */
export function trimmed(value: number, decimals: number): string {
  const text = value.toFixed(decimals);
  return text.includes(".") ? text.replace(/\.?0+$/, "") : text;
}

export function roundTo(value: number, decimals: number): number {
  return Number(value.toFixed(decimals));
}

/** "<value> m" with at most 4 decimals. */
export function formatLength(metres: number): string {
  return `${trimmed(metres, 4)} m`;
}

/** The new size of a part that grows on both sides of its centre when an edge moves `delta` pixels. */
export function resizeValue(start: number, delta: number, unitsPerPixel: number, step: number): number {
  const snapped = Math.round((start + 2 * delta * unitsPerPixel) / step) * step;
  return roundTo(Math.max(step, snapped), stepDecimals(step));
}

/** A gap or padding moved `delta` pixels, in millimetre steps and never below 0. */
export function spacingValue(start: number, delta: number, unitsPerPixel: number): number {
  const snapped = Math.round((start + delta * unitsPerPixel) / 0.001) * 0.001;
  return roundTo(Math.max(0, snapped), 4);
}
