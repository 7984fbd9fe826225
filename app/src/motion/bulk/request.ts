// The bulk-copy request: plain data with strict rules, so the panel and any other caller send the
// same checked record.
import type { MotionProperty, Vec3 } from "../document";
import { isFiniteVector, isInteger, isRecord } from "../checks";
import { isAnimationIdentity, isMotionProperty } from "../properties";

export type Collision = "reject" | "replace";

export interface BulkRandom {
  seed: string;
  frameJitter?: number;
  positionJitter?: Vec3;
}

export interface BulkAnimation {
  sourceTarget: string;
  targets: string[];
  collision: Collision;
  properties?: MotionProperty[];
  frameOffset?: number;
  staggerFrames?: number;
  positionOffset?: Vec3;
  random?: BulkRandom;
}

export const maxBulkTargets = 4096;
const maxBound = 10000000;
const maxSeedLength = 128;
const vectorRule = "offsets require three finite components; jitter must be nonnegative";

export function bulkFail(rule: string): never {
  throw new Error(`Invalid bulk animation: ${rule}`);
}

export function isCollision(value: unknown): value is Collision {
  return value === "reject" || value === "replace";
}

function isBoundedInteger(value: unknown): value is number {
  return isInteger(value) && Math.abs(value) <= maxBound;
}

function isNonnegativeVector(value: unknown): value is Vec3 {
  return isFiniteVector(value, 3) && value.every((component) => component >= 0);
}

function validTargets(value: unknown, source: string): string[] {
  if (
    !Array.isArray(value) ||
    value.length === 0 ||
    value.length > maxBulkTargets ||
    !value.every(isAnimationIdentity)
  ) {
    bulkFail("targets must contain 1 to 4096 stable identities");
  }
  const targets = value as string[];
  if (new Set(targets).size !== targets.length || targets.includes(source)) {
    bulkFail("destinations must be unique and exclude the source");
  }
  return targets.slice();
}

function validProperties(value: unknown): MotionProperty[] {
  if (
    !Array.isArray(value) ||
    value.length === 0 ||
    !value.every(isMotionProperty) ||
    new Set(value).size !== value.length
  ) {
    bulkFail("properties must be unique supported channels");
  }
  return (value as MotionProperty[]).slice();
}

function validRandom(value: unknown): BulkRandom {
  if (
    !isRecord(value) ||
    typeof value.seed !== "string" ||
    value.seed.length < 1 ||
    value.seed.length > maxSeedLength
  ) {
    bulkFail("random requires a seed of 1 to 128 characters");
  }
  const random: BulkRandom = { seed: value.seed };
  if (value.frameJitter !== undefined) {
    if (!isBoundedInteger(value.frameJitter) || value.frameJitter < 0) {
      bulkFail("frameJitter must be a nonnegative bounded integer");
    }
    random.frameJitter = value.frameJitter;
  }
  if (value.positionJitter !== undefined) {
    if (!isNonnegativeVector(value.positionJitter)) bulkFail(vectorRule);
    random.positionJitter = [...value.positionJitter];
  }
  return random;
}

/** A normalised copy that keeps only the request's own members; throws on the first broken rule. */
export function validateBulkAnimation(value: unknown): BulkAnimation {
  if (!isRecord(value) || !isAnimationIdentity(value.sourceTarget)) {
    bulkFail("sourceTarget must be a stable identity");
  }
  const sourceTarget = value.sourceTarget;
  const targets = validTargets(value.targets, sourceTarget);
  if (!isCollision(value.collision)) bulkFail("choose reject or replace for existing tracks");
  const request: BulkAnimation = { sourceTarget, targets, collision: value.collision };
  if (value.properties !== undefined) request.properties = validProperties(value.properties);
  for (const member of ["frameOffset", "staggerFrames"] as const) {
    const amount = value[member];
    if (amount === undefined) continue;
    if (!isBoundedInteger(amount)) bulkFail(`${member} must be a bounded integer`);
    request[member] = amount;
  }
  // Checked in rule order, kept in member order.
  const random = value.random === undefined ? undefined : validRandom(value.random);
  if (value.positionOffset !== undefined) {
    if (!isFiniteVector(value.positionOffset, 3)) bulkFail(vectorRule);
    request.positionOffset = [...value.positionOffset] as Vec3;
  }
  if (random !== undefined) request.random = random;
  return request;
}
