import { describe, expect, it } from "vitest";
import { textureRequests } from "../../../src/content3d/usd/textureRequests";
import type { UsdMaterial, UsdTextureMap } from "../../../src/content3d/usd/types";

const map = (path: string) => ({ path }) as UsdTextureMap;
const material = (maps: UsdMaterial["maps"]) => ({ maps }) as UsdMaterial;
const meta = {
  materials: [
    material({ normal: map("n.png"), roughness: map("orm.png"), metallic: map("orm.png") }),
    material({ diffuseColor: map("albedo.png"), occlusion: map("orm.png") }),
    material({ emissiveColor: map("albedo.png"), opacity: map("mask.png") }),
  ],
};

describe("textureRequests", () => {
  it.each([
    ["none", 1024, []],
    [
      "preview",
      1024,
      [
        { path: "albedo.png", size: 1024 },
        { path: "orm.png", size: 512 },
        { path: "mask.png", size: 512 },
      ],
    ],
    [
      "preview",
      256,
      [
        { path: "albedo.png", size: 256 },
        { path: "orm.png", size: 256 },
        { path: "mask.png", size: 256 },
      ],
    ],
    [
      "full",
      2048,
      [
        { path: "albedo.png", size: 2048 },
        { path: "orm.png", size: 2048 },
        { path: "mask.png", size: 2048 },
        { path: "n.png", size: 2048 },
      ],
    ],
  ] as const)("mode %s at %i", (mode, size, expected) => {
    expect(textureRequests(meta, mode, size)).toEqual(expected);
  });
});
