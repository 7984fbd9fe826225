// The bake request: which character speaks, over which frames, and how mouth shapes map to its
// morph targets.
import type { Collision } from "../bulk/request";
import { isCollision } from "../bulk/request";
import { isIntegerIn, isRecord } from "../checks";
import { isAnimationIdentity, isMorphProperty } from "../properties";
import {
  isMouthShape,
  mouthShapes,
  parseMouthCues,
  performanceFail,
  type MouthCue,
  type MouthShape,
} from "./mouthCues";

/** Morph name → weight from 0 to 1. */
export type MouthWeights = Map<string, number>;

export interface CharacterPerformance {
  target: string;
  startFrame: number;
  endFrame: number;
  collision: Collision;
  cues?: MouthCue[];
  mapping?: Map<MouthShape, MouthWeights>;
  transitionFrames?: number;
}

const maxFrame = 10000000;
const maxRange = 14400;
const maxControls = 64;
const maxTransition = 12;

function isFrameRange(start: unknown, end: unknown): boolean {
  return isIntegerIn(start, 0, maxFrame) && isIntegerIn(end, start + 1, maxFrame) && end - start <= maxRange;
}

function validWeights(value: unknown): MouthWeights {
  if (!isRecord(value) || Object.keys(value).length > maxControls) {
    performanceFail("each mouth shape supports at most 64 named weights");
  }
  const weights: MouthWeights = new Map();
  for (const [name, weight] of Object.entries(value)) {
    if (!isMorphProperty(`morph:${name}`) || typeof weight !== "number" || !(weight >= 0 && weight <= 1)) {
      performanceFail("mouth weights need exact morph names and values from 0 to 1");
    }
    weights.set(name, weight);
  }
  return weights;
}

function validMapping(value: unknown): Map<MouthShape, MouthWeights> {
  const raw = value ?? {};
  if (!isRecord(raw) || !Object.keys(raw).every(isMouthShape)) {
    performanceFail("mapping must use A–H and X shapes");
  }
  const mapping = new Map<MouthShape, MouthWeights>();
  for (const { shape } of mouthShapes) {
    if (Object.hasOwn(raw, shape)) mapping.set(shape, validWeights(raw[shape]));
  }
  return mapping;
}

/** Every morph name the mapping uses, once, in shape order and then in each shape's own order. */
export function mouthChannels(mapping: ReadonlyMap<MouthShape, MouthWeights> | undefined): string[] {
  const names = new Set<string>();
  for (const weights of mapping?.values() ?? []) for (const name of weights.keys()) names.add(name);
  return [...names];
}

/** A normalised copy of the request; throws on the first broken rule. */
export function validateCharacterPerformance(value: unknown): CharacterPerformance {
  if (
    !isRecord(value) ||
    !isAnimationIdentity(value.target) ||
    !isFrameRange(value.startFrame, value.endFrame)
  ) {
    performanceFail("choose an authored target and a range of at most 14400 frames");
  }
  if (!isCollision(value.collision)) performanceFail("choose reject or replace for existing channels");
  const noCues = value.cues === undefined || (Array.isArray(value.cues) && value.cues.length === 0);
  const cues = noCues ? [] : parseMouthCues(value.cues);
  const mapping = validMapping(value.mapping);
  const channels = mouthChannels(mapping).length;
  if (channels > maxControls || (cues.length > 0 && channels === 0)) {
    performanceFail("map 1 to 64 mouth controls for timed speech");
  }
  if (cues.length === 0 && channels > 0) performanceFail("mapped mouth controls require timed speech cues");
  for (const cue of cues) {
    if (cue.value !== "X" && !mapping.has(cue.value))
      performanceFail(`map mouth shape ${cue.value} before baking`);
  }
  const { transitionFrames } = value;
  if (transitionFrames !== undefined && !isIntegerIn(transitionFrames, 0, maxTransition)) {
    performanceFail("transitionFrames must be from 0 to 12");
  }
  return {
    target: value.target,
    startFrame: value.startFrame as number,
    endFrame: value.endFrame as number,
    collision: value.collision,
    ...(cues.length > 0 && { cues }),
    ...(mapping.size > 0 && { mapping }),
    ...(transitionFrames !== undefined && { transitionFrames }),
  };
}
