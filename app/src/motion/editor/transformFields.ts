// The typed fields of a transform row: what they show for a pose, and what a commit keys.
import type { Quat } from "../document";
import { degreesToQuaternion, quaternionToDegrees } from "./rotation";

export const finiteAxesError = "Enter a finite number for each axis.";

/** Five decimals at most, trailing zeros dropped, and no negative zero. */
export function fieldText(value: number): string {
  const rounded = Number(value.toFixed(5));
  return String(rounded === 0 ? 0 : rounded);
}

/** The components the fields stand for: the value itself, or for a rotation its XYZ degrees. */
export function fieldComponents(value: readonly number[], rotation: boolean): number[] {
  return rotation ? quaternionToDegrees(value) : [...value];
}

export type RowCommit = { kind: "none" } | { kind: "key"; value: number[] } | { kind: "error" };

export interface RowCommitInput {
  texts: readonly string[];
  /** The pose's exact value (a quaternion for a rotation). */
  value: readonly number[];
  rotation: boolean;
  force: boolean;
}

export function rowCommit({ texts, value, rotation, force }: RowCommitInput): RowCommit {
  const exact = fieldComponents(value, rotation);
  const reset = exact.map(fieldText);
  const unchanged = texts.every((text, i) => text === reset[i]);
  if (unchanged) return force ? { kind: "key", value: [...value] } : { kind: "none" };
  // A field left as shown means the exact pose component, not its rounded text.
  const numbers = texts.map((text, i) =>
    text === reset[i] ? exact[i] : text.trim() === "" ? NaN : Number(text),
  );
  if (!numbers.every(Number.isFinite)) return { kind: "error" };
  return { kind: "key", value: rotation ? (degreesToQuaternion(numbers) as Quat) : numbers };
}
