// Which texture files a load reads, each at the largest size any of its uses asks for.
import type { UsdMapInput, UsdSceneMeta, UsdTexturesMode } from "./types";

export interface TextureRequest {
  path: string;
  size: number;
}

const otherMaps: UsdMapInput[] = ["opacity", "emissiveColor", "roughness", "metallic", "occlusion"];

export function textureRequests(
  meta: Pick<UsdSceneMeta, "materials">,
  textures: UsdTexturesMode,
  maxTextureSize: number,
): TextureRequest[] {
  if (textures === "none") return [];
  const passes: [UsdMapInput[], number][] = [
    [["diffuseColor"], maxTextureSize],
    [otherMaps, textures === "full" ? maxTextureSize : Math.min(maxTextureSize, 512)],
  ];
  if (textures === "full") passes.push([["normal"], maxTextureSize]);
  const sizes = new Map<string, number>();
  for (const [inputs, size] of passes)
    for (const material of meta.materials)
      for (const input of inputs) {
        const path = material.maps?.[input]?.path;
        if (typeof path !== "string") continue;
        sizes.set(path, Math.max(sizes.get(path) ?? 0, size));
      }
  return [...sizes].map(([path, size]) => ({ path, size }));
}
