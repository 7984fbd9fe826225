// What the inspector's editors send: numbers rounded to their step and kept in range, lists split
// from typed text, and whether code sets a prop so it cannot be edited here.
import type { UiProp, UiThemeEntry } from "../../agent";
import { roundTo, stepDecimals } from "./lengths";

export const maxTextLength = 500;
export const maxListEntries = 12;
const pixelsPerStep = 2;

export interface NumberRange {
  step: number;
  min?: number;
  max?: number;
}

/** A number rounded for its step and clamped to the range. */
export function fieldNumber(value: number, { step, min, max }: NumberRange): number {
  let result = roundTo(value, stepDecimals(step));
  if (min !== undefined) result = Math.max(min, result);
  if (max !== undefined) result = Math.min(max, result);
  return result;
}

/** A scrub of `dx` pixels from `start`: one step per 2 px. */
export function scrubbed(start: number, dx: number, range: NumberRange): number {
  return fieldNumber(start + Math.round(dx / pixelsPerStep) * range.step, range);
}

/** A typed number, or none when blank or not a finite number. */
export function typedNumber(text: string): number | undefined {
  if (text.trim() === "") return undefined;
  const value = Number(text);
  return Number.isFinite(value) ? value : undefined;
}

/** Typed list text: split at commas, trimmed, empty entries dropped, at most 12; none when empty. */
export function listFromText(text: string): string[] | undefined {
  const entries = text
    .split(",")
    .map((entry) => entry.trim())
    .filter((entry) => entry !== "")
    .slice(0, maxListEntries);
  return entries.length > 0 ? entries : undefined;
}

export function themeColours(theme: readonly UiThemeEntry[] | null): UiThemeEntry[] {
  return (theme ?? []).filter((entry) => entry.kind === "color");
}

/** Present, not a literal, and not a token naming one of the theme's colours. */
export function setByCode(prop: UiProp | undefined, colours: readonly UiThemeEntry[]): boolean {
  if (!prop || prop.literal) return false;
  return !(prop.token !== undefined && colours.some((entry) => entry.name === prop.token));
}

/** A prop's code without its leading name and equals sign; "code" when nothing is left. */
export function codeOfValue(prop: UiProp): string {
  const rest = prop.code.replace(/^\s*[\w$-]+\s*=\s*/, "").trim();
  return rest === "" ? "code" : rest;
}

export const hexColour = /^#[0-9a-f]{3,8}$/i;
export const sixDigitColour = /^#[0-9a-f]{6}$/i;

/** The step of a theme number: finer for small values. */
export function themeNumberStep(value: number): number {
  if (value < 0.1) return 0.001;
  return value < 2 ? 0.01 : 1;
}
