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

/** A time code field's number; empty (or not a number) means the default value. */
export function timeCode(text: string): number | undefined {
  if (text.trim() === "") return undefined;
  const time = Number(text);
  return Number.isFinite(time) ? time : undefined;
}
