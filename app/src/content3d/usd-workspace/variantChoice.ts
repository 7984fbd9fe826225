// The choice a variant selector shows: the newest queued choice for the set, else the scene's.
import type { UsdEdit } from "../../agent";

export function shownVariant(
  edits: readonly UsdEdit[],
  prim: string,
  set: string,
  selection?: string,
): string {
  for (let i = edits.length - 1; i >= 0; i--) {
    const edit = edits[i];
    if (edit.op === "variant" && edit.prim === prim && edit.set === set) return edit.selection;
  }
  return typeof selection === "string" ? selection : "";
}
