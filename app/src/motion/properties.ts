import type { MotionProperty, ObjectProperty } from "./document";
import { hasControlCharacter } from "./checks";

const identityPattern = /^[A-Za-z0-9][A-Za-z0-9_.-]{0,127}$/;

/** Track, shot, clip and camera ids and animation targets. */
export function isAnimationIdentity(value: unknown): value is string {
  return typeof value === "string" && identityPattern.test(value);
}

export const objectProperties: readonly ObjectProperty[] = [
  "position",
  "scale",
  "quaternion",
  "opacity",
  "visible",
];

const objectLabels: Record<ObjectProperty, string> = {
  position: "Position",
  scale: "Scale",
  quaternion: "Rotation",
  opacity: "Opacity",
  visible: "Visibility",
};

const morphPrefix = "morph:";
const bonePrefix = "bone:";
const maxChannelNameLength = 128;

// Blend shape and bone names: any text without control characters.
function isChannelName(name: string): boolean {
  return name.length >= 1 && name.length <= maxChannelNameLength && !hasControlCharacter(name, true);
}

function isNamedProperty(value: unknown, prefix: string): boolean {
  return typeof value === "string" && value.startsWith(prefix) && isChannelName(value.slice(prefix.length));
}

export function isMorphProperty(value: unknown): value is `morph:${string}` {
  return isNamedProperty(value, morphPrefix);
}

export function isBoneProperty(value: unknown): value is `bone:${string}` {
  return isNamedProperty(value, bonePrefix);
}

function isObjectProperty(value: unknown): value is ObjectProperty {
  return typeof value === "string" && Object.hasOwn(objectLabels, value);
}

export function isMotionProperty(value: unknown): value is MotionProperty {
  return isObjectProperty(value) || isMorphProperty(value) || isBoneProperty(value);
}

/** Rotations are interpolated spherically. */
export function isRotationProperty(value: unknown): value is "quaternion" | `bone:${string}` {
  return value === "quaternion" || isBoneProperty(value);
}

/** Properties whose values and easing stay within 0..1. */
export function isUnitIntervalProperty(value: unknown): value is "opacity" | `morph:${string}` {
  return value === "opacity" || isMorphProperty(value);
}

export function propertyLabel(property: string): string {
  if (isObjectProperty(property)) return objectLabels[property];
  if (isMorphProperty(property)) return property.slice(morphPrefix.length);
  if (isBoneProperty(property)) return `${property.slice(bonePrefix.length)} rotation`;
  return property;
}
