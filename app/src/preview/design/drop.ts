// Where a part dropped on a row of the parts tree goes.
export type DropPlace = "inside" | "before" | "after";

/** `fraction` is how far down the target's row the pointer is, from 0 to 1. */
export function dropPlace(kind: string | undefined, fraction: number): DropPlace {
  if (kind === "Panel") return "inside";
  if ((kind === "Row" || kind === "Column") && fraction >= 0.3 && fraction <= 0.7) return "inside";
  return fraction < 0.5 ? "before" : "after";
}
