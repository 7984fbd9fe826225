// How each texture input reaches a standard material: its slot, the shader chunk that samples it,
// and the sample expression that applies the map's channel, scale and bias. Only fixed texts and
// formatted numbers reach the shader: nothing a file names is copied into it.
import type { UsdMapInput } from "./types";

export type MaterialSlot =
  "map" | "emissiveMap" | "roughnessMap" | "metalnessMap" | "aoMap" | "alphaMap" | "normalMap";

export interface MaterialInput {
  slot: MaterialSlot;
  chunk: string;
  /** The text in the chunk that the patch replaces. */
  expression: string;
  /** The replacement, given the sample expression. */
  replacement: (sample: (texel: string, components: 1 | 3) => string) => string;
}

export const usdMaterialInputs: Record<UsdMapInput, MaterialInput> = {
  diffuseColor: {
    slot: "map",
    chunk: "map_fragment",
    expression: "diffuseColor *= sampledDiffuseColor;",
    replacement: (s) => `diffuseColor.rgb *= ${s("sampledDiffuseColor", 3)};`,
  },
  emissiveColor: {
    slot: "emissiveMap",
    chunk: "emissivemap_fragment",
    expression: "totalEmissiveRadiance *= emissiveColor.rgb;",
    replacement: (s) => `totalEmissiveRadiance *= ${s("emissiveColor", 3)};`,
  },
  roughness: {
    slot: "roughnessMap",
    chunk: "roughnessmap_fragment",
    expression: "texelRoughness.g",
    replacement: (s) => s("texelRoughness", 1),
  },
  metallic: {
    slot: "metalnessMap",
    chunk: "metalnessmap_fragment",
    expression: "texelMetalness.b",
    replacement: (s) => s("texelMetalness", 1),
  },
  occlusion: {
    slot: "aoMap",
    chunk: "aomap_fragment",
    expression: "texture2D( aoMap, vAoMapUv ).r",
    replacement: (s) => s("texture2D( aoMap, vAoMapUv )", 1),
  },
  opacity: {
    slot: "alphaMap",
    chunk: "alphamap_fragment",
    expression: "texture2D( alphaMap, vAlphaMapUv ).g",
    replacement: (s) => s("texture2D( alphaMap, vAlphaMapUv )", 1),
  },
  normal: {
    slot: "normalMap",
    chunk: "normal_fragment_maps",
    expression: "texture2D( normalMap, vNormalMapUv ).xyz * 2.0 - 1.0",
    replacement: (s) => s("texture2D( normalMap, vNormalMapUv )", 3),
  },
};

export interface InputPatch {
  channel: string;
  scale: (number | null)[];
  bias: (number | null)[];
}

const channels = ["r", "g", "b", "a"] as const;

/** A finite number with 6 decimals; anything else takes `fallback`. */
function literal(value: unknown, fallback: number): string {
  const number = typeof value === "number" && Number.isFinite(value) ? value : fallback;
  return number.toFixed(6);
}

const factors = (values: unknown, fallback: number): string[] =>
  [0, 1, 2, 3].map((i) => literal(Array.isArray(values) ? values[i] : undefined, fallback));

/** The sample expression of `texel` for a map patch, giving 1 or 3 components. */
export function sampleExpression(texel: string, components: 1 | 3, patch: InputPatch): string {
  const scale = factors(patch.scale, 1);
  const bias = factors(patch.bias, 0);
  const index = channels.indexOf(patch.channel as (typeof channels)[number]);
  if (index === -1) {
    const sum = `(${texel}.rgb * vec3(${scale.slice(0, 3).join(", ")}) + vec3(${bias.slice(0, 3).join(", ")}))`;
    return components === 1 ? `${sum}.r` : sum;
  }
  const sum = `(${texel}.${channels[index]} * ${scale[index]} + ${bias[index]})`;
  return components === 3 ? `vec3(${sum})` : sum;
}

/** The chunk of `input` with its sample rewritten for `patch`. */
export function patchedChunk(source: string, input: UsdMapInput, patch: InputPatch): string {
  const { expression, replacement } = usdMaterialInputs[input];
  return source.replaceAll(
    expression,
    replacement((texel, components) => sampleExpression(texel, components, patch)),
  );
}
