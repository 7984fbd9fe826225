// What the audition reads off a decoded model: its clips, its first 256 morph targets, its
// triangle count and whether its textures fit the preview's memory budget.
import type { AnimationClip, BufferGeometry, Material, Object3D, Texture } from "three";
import { texturesIn } from "../texturesIn";

export const MORPH_LIMIT = 256;
export const TEXTURE_SIDE_LIMIT = 8192;
export const TEXTURE_PIXEL_LIMIT = 64_000_000;

export interface ClipInfo {
  name: string;
  duration: number;
}

export interface MorphInfo {
  name: string;
  mesh: string;
  /** The mesh whose influences this control moves, and the target's index there. */
  target: { influences: number[] };
  index: number;
}

type Drawable = Object3D & {
  geometry?: BufferGeometry;
  material?: Material | Material[];
  count?: number;
  isInstancedMesh?: boolean;
  morphTargetInfluences?: number[];
  morphTargetDictionary?: Record<string, number>;
};

export function clipInfos(clips: AnimationClip[]): ClipInfo[] {
  return clips.map((clip, i) => ({ name: clip.name || `Clip ${i + 1}`, duration: clip.duration }));
}

/**
 * A clip whose duration is not a finite, non-negative number. The loader measures a clip from
 * time 0 to its latest key and never below 0, so keys before time 0 (a clip running backwards from
 * the start) would pass as a clip of length 0: such keys make the duration invalid too.
 */
export function hasBadDuration(clips: AnimationClip[]): boolean {
  return clips.some(
    (clip) =>
      !Number.isFinite(clip.duration) ||
      clip.duration < 0 ||
      clip.tracks.some(({ times }) => times.some((time) => !Number.isFinite(time) || time < 0)),
  );
}

export function triangleCount(root: Object3D): number {
  let total = 0;
  root.traverse((object) => {
    const { geometry, isInstancedMesh, count } = object as Drawable;
    if (!(object as { isMesh?: boolean }).isMesh || !geometry) return;
    const elements = geometry.index ? geometry.index.count : (geometry.getAttribute("position")?.count ?? 0);
    total += Math.floor(elements / 3) * (isInstancedMesh ? (count ?? 1) : 1);
  });
  return total;
}

export function collectMorphs(root: Object3D): { morphs: MorphInfo[]; truncated: boolean } {
  const morphs: MorphInfo[] = [];
  let truncated = false;
  root.traverse((object) => {
    const { morphTargetInfluences, morphTargetDictionary } = object as Drawable;
    if (!morphTargetInfluences) return;
    const names = new Map<number, string>();
    for (const [name, index] of Object.entries(morphTargetDictionary ?? {})) names.set(index, name);
    for (let index = 0; index < morphTargetInfluences.length; index += 1) {
      if (morphs.length === MORPH_LIMIT) {
        truncated = true;
        return;
      }
      morphs.push({
        name: names.get(index) ?? `Morph ${index + 1}`,
        mesh: object.name || "Mesh",
        target: { influences: morphTargetInfluences },
        index,
      });
    }
  });
  return { morphs, truncated };
}

export function textureSize(texture: Texture): [number, number] {
  const image = (texture.image ?? {}) as { width?: number; height?: number };
  return [image.width ?? 0, image.height ?? 0];
}

/** Textures of meshes, lines and points: one side above 8192 or more than 64 M pixels in all. */
export function texturesOverBudget(root: Object3D): boolean {
  const seen = new Set<Texture>();
  root.traverse((object) => {
    const drawable = object as Drawable & { isLine?: boolean; isPoints?: boolean; isMesh?: boolean };
    if (!(drawable.isMesh || drawable.isLine || drawable.isPoints) || !drawable.material) return;
    const materials = Array.isArray(drawable.material) ? drawable.material : [drawable.material];
    for (const material of materials) for (const texture of texturesIn(material)) seen.add(texture);
  });
  let pixels = 0;
  for (const texture of seen) {
    const [width, height] = textureSize(texture);
    if (width > TEXTURE_SIDE_LIMIT || height > TEXTURE_SIDE_LIMIT) return true;
    pixels += width * height;
  }
  return pixels > TEXTURE_PIXEL_LIMIT;
}
