// The module writes a box as six numbers; a null among them means nothing was drawn, so there is no box.
import { Box3 } from "three";

export function finiteBox(bounds: unknown): Box3 | undefined {
  if (!Array.isArray(bounds) || bounds.length !== 6) return undefined;
  if (!bounds.every((v) => typeof v === "number" && Number.isFinite(v))) return undefined;
  const box = new Box3();
  box.min.fromArray(bounds, 0);
  box.max.fromArray(bounds, 3);
  return box;
}
