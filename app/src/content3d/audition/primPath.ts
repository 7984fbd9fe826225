// The USD prim path a decoded object stands for. The agent's USD-to-GLB conversion writes it into
// the node's extras, which the glTF loader places in `userData`; anything malformed is ignored so
// a hand-made GLB cannot inject odd text into the page's selection.
import type { Object3D } from "three";

export const MAX_PRIM_PATH_LENGTH = 1024;

// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;

export function isPrimPath(value: unknown): value is string {
  return (
    typeof value === "string" &&
    value.startsWith("/") &&
    value.length <= MAX_PRIM_PATH_LENGTH &&
    !CONTROL.test(value)
  );
}

/** The text the object's own record names: the point instancer, else the prim, else the skeleton. */
function recordedPath(object: Object3D): unknown {
  const record = (object.userData as { quillmoor?: unknown }).quillmoor;
  if (typeof record !== "object" || record === null) return undefined;
  const { usdPointInstancer, usdPrimPath, usdSkeleton } = record as Record<string, unknown>;
  return usdPointInstancer ?? usdPrimPath ?? usdSkeleton;
}

/** The prim path of the nearest object, from this one up through its parents, that records one. */
export function primPathOf(object: Object3D): string | null {
  for (let current: Object3D | null = object; current; current = current.parent) {
    const recorded = recordedPath(current);
    if (recorded !== undefined && recorded !== null) return isPrimPath(recorded) ? recorded : null;
  }
  return null;
}
