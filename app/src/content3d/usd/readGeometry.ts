// Reads every geometry of the scene within the triangle budget, counted per drawn instance.
import type { UsdSceneHandle } from "./usdModuleApi";
import type { UsdGeometryArrays, UsdGeometryRead, UsdSceneMeta, UsdWarning } from "./types";

export interface GeometryPost {
  index: number;
  meta: UsdGeometryRead | null;
  arrays: UsdGeometryArrays | null;
}

const maxBudget = 4_294_967_295;

export function readArrays(scene: UsdSceneHandle, read: UsdGeometryRead): UsdGeometryArrays {
  return {
    positions: scene.positions(),
    normals: scene.normals(),
    uvs: read.uvSets.map((_, set) => scene.uvs(set)),
    colors: read.hasColors ? scene.colors() : null,
    indices: read.maxIndex < 65_536 ? scene.indices16() : scene.indices(),
  };
}

export function readGeometry(
  scene: UsdSceneHandle,
  meta: Pick<UsdSceneMeta, "geometryCount" | "instances">,
  maxTriangles: number,
  post: (geometry: GeometryPost) => void,
): UsdWarning[] {
  const instanceCounts = new Map<number, number>();
  for (const instance of meta.instances)
    instanceCounts.set(instance.geometry, (instanceCounts.get(instance.geometry) ?? 0) + 1);
  let remaining = maxTriangles;
  const overBudget: string[] = [];
  let readAny = false;
  for (let index = 0; index < meta.geometryCount; index++) {
    const count = instanceCounts.get(index) ?? 0;
    const text =
      count === 0 ? undefined : scene.read(index, Math.min(Math.floor(remaining / count), maxBudget));
    const answer = text === undefined ? undefined : JSON.parse(text);
    if (!answer || "overBudget" in answer) {
      if (answer) overBudget.push(String(answer.path));
      post({ index, meta: null, arrays: null });
      continue;
    }
    const read = answer as UsdGeometryRead;
    const triangles = read.groups.reduce((sum, group) => sum + group[1], 0) / 3;
    remaining = Math.max(0, remaining - count * triangles);
    readAny = true;
    post({ index, meta: read, arrays: readArrays(scene, read) });
  }
  scene.finish();
  const warnings: UsdWarning[] = [];
  if (overBudget.length > 0)
    warnings.push({
      code: "triangle-limit",
      message: `${overBudget.length} meshes left out: past maxTriangles (${maxTriangles}) drawn`,
      path: overBudget[0],
    });
  if (!readAny)
    warnings.push({
      code: "nothing-drawable",
      message: "nothing to draw: the stage has no visible meshes with geometry",
    });
  return warnings;
}

export const arrayBuffersOf = (arrays: UsdGeometryArrays | null) =>
  arrays
    ? [
        arrays.positions,
        arrays.normals,
        ...arrays.uvs,
        ...(arrays.colors ? [arrays.colors] : []),
        arrays.indices,
      ].map((array) => array.buffer as ArrayBuffer)
    : [];
