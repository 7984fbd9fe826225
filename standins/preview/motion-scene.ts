// The objects the preview offers the motion editor: each scene object with its animation identity,
// the signature the agent checks before writing one, its local transform, and what a rig inspection
// finds on a character (facial controls, bones that can be keyed, and where inspection gives up).
import { elementSignature, openingTagAt, sourceStart } from "../agent/element-signature.ts";
import type { SceneObject } from "./scene.ts";

/** How many facial controls the list carries; `morphCount` still counts them all. */
export const MORPH_LIST_LIMIT = 128;
export const BONE_LIST_LIMIT = 512;
/** Beyond these the rig is not inspected and its bones cannot be bound. */
export const RIG_OBJECT_LIMIT = 8192;
export const RIG_DEPTH_LIMIT = 128;

type Vec3 = [number, number, number];
type Quat = [number, number, number, number];

export interface MotionSceneTarget {
  id: string;
  target?: string;
  name: string;
  parent?: string;
  source: string;
  signature?: string;
  position: Vec3;
  quaternion: Quat;
  scale: Vec3;
  opacity: number | null;
  visible: boolean;
  morphs: Record<string, number>;
  morphCount: number;
  bones: Record<string, Quat>;
  boneCount: number;
  ambiguousBones: string[];
  bonesTruncated: boolean;
  shape: SceneObject["shape"];
  color?: string;
}

/** Three.js's XYZ Euler order. */
export function quaternionFromEuler([x, y, z]: Vec3): Quat {
  const [cx, cy, cz] = [Math.cos(x / 2), Math.cos(y / 2), Math.cos(z / 2)];
  const [sx, sy, sz] = [Math.sin(x / 2), Math.sin(y / 2), Math.sin(z / 2)];
  return [
    sx * cy * cz + cx * sy * sz,
    cx * sy * cz - sx * cy * sz,
    cx * cy * sz + sx * sy * cz,
    cx * cy * cz - sx * sy * sz,
  ];
}

function signatureOf(code: string, source: string): string | undefined {
  const start = sourceStart(source);
  const tag = start && openingTagAt(code, start.line, start.col);
  return tag ? elementSignature(tag.text) : undefined;
}

function facialControls(names: readonly string[] = []) {
  const unique = [...new Set(names)];
  const morphs: Record<string, number> = Object.create(null);
  for (const name of unique.slice(0, MORPH_LIST_LIMIT)) morphs[name] = 0;
  return { morphs, morphCount: unique.length };
}

/** Bones named once can be keyed; a name used twice is ambiguous; an oversized rig is not inspected. */
export function inspectRig(names: readonly string[] = [], chain = false) {
  const depth = chain ? names.length : Math.min(1, names.length);
  const bones: Record<string, Quat> = Object.create(null);
  if (names.length > RIG_OBJECT_LIMIT || depth > RIG_DEPTH_LIMIT) {
    return { bones, boneCount: names.length, ambiguousBones: [], bonesTruncated: true };
  }
  const seen = new Map<string, number>();
  for (const name of names) seen.set(name, (seen.get(name) ?? 0) + 1);
  const ambiguousBones = [...seen].filter(([, count]) => count > 1).map(([name]) => name);
  const unique = [...seen].filter(([, count]) => count === 1).map(([name]) => name);
  for (const name of unique.slice(0, BONE_LIST_LIMIT)) bones[name] = [0, 0, 0, 1];
  return { bones, boneCount: names.length, ambiguousBones: ambiguousBones.sort(), bonesTruncated: false };
}

/** An object's rotation, scale and opacity as its element wrote them (opacity null for a non-mesh). */
export function objectTransform(object: SceneObject): {
  quaternion: Quat;
  scale: Vec3;
  opacity: number | null;
} {
  const motion = object.motion ?? {};
  const mesh = object.shape === "box" || object.shape === "sphere";
  return {
    quaternion: motion.rotation ? quaternionFromEuler(motion.rotation) : [0, 0, 0, 1],
    scale: motion.scale ? [...motion.scale] : [1, 1, 1],
    opacity: mesh ? (motion.opacity ?? 1) : null,
  };
}

export function motionSceneTargets(objects: readonly SceneObject[], code: string): MotionSceneTarget[] {
  return objects.map((object) => {
    const motion = object.motion ?? {};
    const signature = signatureOf(code, object.source);
    return {
      id: object.id,
      ...(motion.motionId === undefined ? {} : { target: motion.motionId }),
      name: object.name ?? object.type,
      ...(object.parent === null ? {} : { parent: object.parent }),
      source: object.source,
      ...(signature === undefined ? {} : { signature }),
      position: [...object.position],
      ...objectTransform(object),
      visible: object.visible,
      ...facialControls(motion.morphs),
      ...inspectRig(motion.bones, motion.boneChain === true),
      shape: object.shape,
      ...(object.color === undefined ? {} : { color: object.color }),
    };
  });
}
