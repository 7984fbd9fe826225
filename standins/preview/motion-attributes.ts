// What an element of the scene file says about its animation: the identity the agent wrote on it,
// its rotation and scale, and for a character the names of its facial controls and bones.

export interface MotionAttributes {
  motionId?: string;
  /** Euler angles in radians, XYZ order. */
  rotation?: [number, number, number];
  scale?: [number, number, number];
  opacity?: number;
  morphs?: string[];
  bones?: string[];
  /** The bones nest one inside the other instead of hanging from the root. */
  boneChain?: boolean;
}

const isFiniteNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

function triple(value: unknown): [number, number, number] | undefined {
  if (isFiniteNumber(value)) return [value, value, value];
  if (!Array.isArray(value) || value.length !== 3 || !value.every(isFiniteNumber)) return undefined;
  return [value[0], value[1], value[2]];
}

function names(value: unknown): string[] | undefined {
  if (!Array.isArray(value)) return undefined;
  return value.filter((item): item is string => typeof item === "string" && item !== "");
}

/** The element's animation attributes; undefined when it has none. `read` gives an attribute's literal. */
export function motionAttributes(read: (name: string) => unknown): MotionAttributes | undefined {
  const found: MotionAttributes = {};
  const motionId = read("motionId");
  if (typeof motionId === "string" && motionId !== "") found.motionId = motionId;
  const rotation = triple(read("rotation"));
  if (rotation && !isFiniteNumber(read("rotation"))) found.rotation = rotation;
  const scale = triple(read("scale"));
  if (scale) found.scale = scale;
  const opacity = read("opacity");
  if (isFiniteNumber(opacity)) found.opacity = Math.min(1, Math.max(0, opacity));
  const morphs = names(read("morphs"));
  if (morphs) found.morphs = morphs;
  const bones = names(read("bones"));
  if (bones) found.bones = bones;
  if (read("boneChain") === true) found.boneChain = true;
  return Object.keys(found).length > 0 ? found : undefined;
}
