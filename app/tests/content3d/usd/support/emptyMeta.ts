// The metadata of a scene with nothing in it, for tests that script a worker's messages.
import type { UsdSceneMeta } from "../../../../src/content3d/usd/types";

export const emptyMeta: UsdSceneMeta = {
  upAxis: "Y",
  metersPerUnit: 1,
  bounds: [0, 0, 0, 1, 1, 0],
  warnings: [],
  geometryCount: 0,
  instances: [],
  materials: [],
};
