// How prim paths appear in the objects list.

/** The last path segment. */
export const primName = (prim: string) => prim.slice(prim.lastIndexOf("/") + 1);

/** 8 px per part "/" splits the path into (the empty part before the leading "/" counted), at most 48. */
export const primIndent = (prim: string) => Math.min(8 * prim.split("/").length, 48);

/** The parent below the root, or null for a prim at the top. */
export function primParent(prim: string): string | null {
  const slash = prim.lastIndexOf("/");
  return slash > 0 ? prim.slice(0, slash) : null;
}
