// Records shared by the USD worker, the loader and the scene builder.

export type UsdTexturesMode = "preview" | "full" | "none";

/** The in-memory project files that `local:` URLs name. */
export type UsdFiles = Record<string, Blob | Uint8Array | ArrayBuffer>;

export interface UsdLoadLimits {
  maxTextureSize?: number;
  textures?: UsdTexturesMode;
  maxConcurrentFetches?: number;
  maxLayerBytes?: number;
  maxTextureBytes?: number;
  maxLayers?: number;
  maxInstances?: number;
  maxTriangles?: number;
}

export interface UsdWorkerRequest extends UsdLoadLimits {
  url: string;
  wasmModule: WebAssembly.Module;
  files?: UsdFiles;
}

export const usdLoadDefaults = {
  textures: "preview" as UsdTexturesMode,
  maxTextureSize: 1024,
  maxConcurrentFetches: 16,
  maxLayerBytes: 805_306_368,
  maxLayers: 1024,
  maxInstances: 100_000,
  maxTriangles: 20_000_000,
  maxTextureBytes: 536_870_912,
  maxImageSize: 16_384,
  maxImagePixels: 67_108_864,
} as const;

export type UsdProgress =
  | { stage: "layers"; loaded: number; total: number; bytes: number }
  | { stage: "compose"; round: number }
  | { stage: "geometry"; loaded: number; total: number }
  | { stage: "textures"; loaded: number; total: number; bytes: number };

export interface UsdWarning {
  code: string;
  message: string;
  path?: string;
}

export interface UsdLoadStats {
  layers: number;
  layerBytes: number;
  missing: number;
  rounds: number;
  fetchMs: number;
  parseMs: number;
  composeMs: number;
  initMs: number;
  totalMs: number;
  wasmMemoryBytes: number;
  warnings: UsdWarning[];
}

/** Six numbers (minimum then maximum); a null where the file held no finite number. */
export type UsdBounds = (number | null)[];

export interface UsdInstance {
  path: string;
  geometry: number;
  matrix: number[];
  material: number;
  subsets: Record<string, number>;
  doubleSided: boolean;
}

export interface UsdTextureMap {
  path: string;
  channel: string;
  scale: (number | null)[];
  bias: (number | null)[];
  colorSpace: string;
  uvSet?: string;
  wrapS?: string;
  wrapT?: string;
  uvScale: (number | null)[];
  uvTranslation: (number | null)[];
  uvRotation: number | null;
  value?: (number | null)[];
}

export const usdMapInputs = [
  "diffuseColor",
  "emissiveColor",
  "roughness",
  "metallic",
  "occlusion",
  "opacity",
  "normal",
] as const;
export type UsdMapInput = (typeof usdMapInputs)[number];

export interface UsdMaterial {
  path: string;
  kind: string;
  color: (number | null)[];
  emissive: (number | null)[];
  roughness: number | null;
  metallic: number | null;
  opacity: number | null;
  opacityThreshold: number | null;
  maps: Partial<Record<UsdMapInput, UsdTextureMap>>;
  colorPrimvar?: string;
}

export interface UsdSceneMeta {
  upAxis: "Y" | "Z";
  metersPerUnit: number | null;
  bounds: UsdBounds;
  warnings: UsdWarning[];
  geometryCount: number;
  instances: UsdInstance[];
  materials: UsdMaterial[];
}

export type UsdGroup = [number, number] | [number, number, string];

export interface UsdGeometryRead {
  vertices: number;
  maxIndex: number;
  hasColors: boolean;
  uvSets: string[];
  groups: UsdGroup[];
  bounds: UsdBounds;
}

export interface UsdGeometryArrays {
  positions: Float32Array;
  normals: Float32Array;
  uvs: Float32Array[];
  colors: Float32Array | null;
  indices: Uint16Array | Uint32Array;
}

export type UsdWorkerMessage =
  | { type: "progress"; progress: UsdProgress }
  | { type: "meta"; meta: UsdSceneMeta }
  | {
      type: "geometry";
      index: number;
      meta: UsdGeometryRead | null;
      arrays: UsdGeometryArrays | null;
    }
  | { type: "scene"; stats: UsdLoadStats }
  | { type: "texture"; path: string; bitmap: ImageBitmap; color: boolean }
  | { type: "texture"; path: string; error: string }
  | { type: "done" }
  | {
      type: "error";
      code: string;
      message: string;
      url?: string;
      status?: number;
    };

export type UsdLoadErrorCode = "fetch" | "compose" | "worker" | "aborted" | "webgl";
