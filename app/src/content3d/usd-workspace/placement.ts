// The workspace's own placement of a prim: the `xformOp:*:quillmoor` properties it writes, read
// back as start values for the transform editor.
import type { PropertyItem } from "./sceneReads";
import type { Quaternion } from "./rotation";

export type Vector3 = [number, number, number];

export interface Placement {
  translation: Vector3;
  quaternion: Quaternion;
  scale: Vector3;
}

export const PLACEMENT_SUFFIX = ":quillmoor";

export const isPlacementProperty = (name: string) => name.endsWith(PLACEMENT_SUFFIX);

function numbers(properties: readonly PropertyItem[], op: string, length: number): number[] | null {
  const value = properties.find((p) => p.name === `xformOp:${op}${PLACEMENT_SUFFIX}`)?.value;
  if (!Array.isArray(value) || value.length !== length) return null;
  return value.every((n) => typeof n === "number" && Number.isFinite(n)) ? (value as number[]) : null;
}

export function readPlacement(properties: readonly PropertyItem[]): Placement {
  return {
    translation: (numbers(properties, "translate", 3) as Vector3 | null) ?? [0, 0, 0],
    quaternion: (numbers(properties, "orient", 4) as Quaternion | null) ?? [0, 0, 0, 1],
    scale: (numbers(properties, "scale", 3) as Vector3 | null) ?? [1, 1, 1],
  };
}

export const INVALID_TIME_CODE_MESSAGE =
  "Enter the time code as a number, or leave it empty for the default pose.";

/** A time code field's number, `time` absent when empty (the default value); null when the text
 * is not a number, so that a typing slip never lands on the default pose. */
export function timeCode(text: string): { time?: number } | null {
  if (text.trim() === "") return {};
  const time = Number(text);
  return Number.isFinite(time) ? { time } : null;
}
