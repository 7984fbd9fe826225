// The prim path a three.js object stands for: the scene builder names meshes by their prim paths,
// so the nearest object (itself, then its parents) with such a name decides.
import type { Object3D } from "three";

export const MAX_PRIM_PATH_LENGTH = 1024;

export function isPrimPathName(name: string): boolean {
  // eslint-disable-next-line no-control-regex
  return name.startsWith("/") && name.length <= MAX_PRIM_PATH_LENGTH && !/[\u0000-\u001f]/.test(name);
}

export function meshPrimPath(object: Object3D | null): string | null {
  for (let at = object; at; at = at.parent) if (isPrimPathName(at.name)) return at.name;
  return null;
}

/** True when `path` is the prim or lies below it. */
export function isAtOrBelow(path: string, prim: string): boolean {
  return path === prim || path.startsWith(prim.endsWith("/") ? prim : `${prim}/`);
}
