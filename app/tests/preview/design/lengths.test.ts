import { describe, expect, it } from "vitest";
import { formatLength, resizeValue, spacingValue } from "../../../src/preview/design/lengths";

describe("resizeValue", () => {
  it.each<[string, [number, number, number, number], number]>([
    ["10 px at 0.002 m/px and step 0.005 turns 0.3 into 0.34", [0.3, 10, 0.002, 0.005], 0.34],
    ["no move keeps the value", [0.3, 0, 0.002, 0.005], 0.3],
    ["snaps to the step", [0.3, 1, 0.0013, 0.005], 0.305],
    ["never below one step", [0.05, -100, 0.002, 0.005], 0.005],
    ["a height step of 0.002", [0.046, 3, 0.001, 0.002], 0.052],
    ["a whole step keeps one decimal", [10, 1.2, 1, 1], 12],
  ])("%s", (_name, [start, delta, units, step], expected) => {
    expect(resizeValue(start, delta, units, step)).toBe(expected);
  });
});

describe("spacingValue", () => {
  it.each<[string, [number, number, number], number]>([
    ["-30 px at 0.001 m/px from 0.014 is 0, never negative", [0.014, -30, 0.001], 0],
    ["grows by one millimetre per pixel", [0.014, 6, 0.001], 0.02],
    ["rounds to millimetres", [0.022, 1, 0.0004], 0.022],
  ])("%s", (_name, [start, delta, units], expected) => {
    expect(spacingValue(start, delta, units)).toBe(expected);
  });
});

describe("formatLength", () => {
  it.each<[number, string]>([
    [0.3, "0.3 m"],
    [0.34000001, "0.34 m"],
    [0.01234, "0.0123 m"],
    [2, "2 m"],
  ])("%s", (value, text) => expect(formatLength(value)).toBe(text));
});
