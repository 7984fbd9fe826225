// Value checks shared by the motion validators.

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function isFiniteNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

/** A number without fraction whose magnitude is at most 2^53 − 1. */
export function isInteger(value: unknown): value is number {
  return Number.isSafeInteger(value);
}

export function isIntegerIn(value: unknown, min: number, max: number): value is number {
  return isInteger(value) && value >= min && value <= max;
}

export function isFiniteIn(value: unknown, min: number, max: number): value is number {
  return isFiniteNumber(value) && value >= min && value <= max;
}

export function isFiniteVector(value: unknown, length: number): value is number[] {
  if (!Array.isArray(value) || value.length !== length) return false;
  for (let i = 0; i < length; i++) if (!isFiniteNumber(value[i])) return false;
  return true;
}

/** A name that is not blank after trimming and at most `maxLength` UTF-16 code units. */
export function isName(value: unknown, maxLength: number): value is string {
  return typeof value === "string" && value.length <= maxLength && value.trim() !== "";
}

/** Euclidean length, scaled by the largest magnitude when a plain sum of squares would overflow or underflow. */
export function vectorLength(vector: readonly number[]): number {
  let sum = 0;
  for (let i = 0; i < vector.length; i++) sum += vector[i] * vector[i];
  if (sum < Number.MAX_VALUE && sum > 1e-290) return Math.sqrt(sum);
  let scale = 0;
  for (let i = 0; i < vector.length; i++) scale = Math.max(scale, Math.abs(vector[i]));
  if (scale === 0 || !Number.isFinite(scale)) return scale;
  sum = 0;
  for (let i = 0; i < vector.length; i++) {
    const ratio = vector[i] / scale;
    sum += ratio * ratio;
  }
  return scale * Math.sqrt(sum);
}

/** Whether the text holds a character U+0000 to U+001F, or also U+007F when `includeDelete`. */
export function hasControlCharacter(text: string, includeDelete: boolean): boolean {
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code <= 0x1f || (includeDelete && code === 0x7f)) return true;
  }
  return false;
}
