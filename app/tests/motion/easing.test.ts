import BezierEasing from "bezier-easing";
import { describe, expect, it } from "vitest";
import type { BezierControls } from "../../src/motion/document";
import { defaultEasingHandles, easeProgress, easingPresets } from "../../src/motion/easing";

const grid = Array.from({ length: 201 }, (_, i) => i / 200);

describe("easeProgress", () => {
  it.each([
    [0.999, "hold", 0],
    [1, "hold", 1],
    [0.5, "smooth", 0.5],
    [0.25, "smooth", 0.15625],
    [-3, "linear", 0],
    [2, "linear", 1],
    [0.3, "linear", 0.3],
    [-1, "smooth", 0],
  ] as const)("eases %s under %s to %s", (progress, interpolation, eased) => {
    expect(easeProgress(progress, interpolation)).toBe(eased);
  });

  it("refuses what it cannot ease", () => {
    expect(() => easeProgress(Number.NaN, "linear")).toThrow("Easing progress must be finite");
    expect(() => easeProgress(Number.POSITIVE_INFINITY, "hold")).toThrow("Easing progress must be finite");
    expect(() => easeProgress(0.5, "bezier")).toThrow("Bezier easing needs four controls");
  });

  it("gives the documented figures exactly", () => {
    expect(easeProgress(0.5, "bezier", [0.42, 0, 0.58, 1])).toBe(0.5);
    expect(easeProgress(0.25, "bezier", [0.42, 0, 1, 1])).toBe(0.09346465071882484);
    expect(easeProgress(0.75, "bezier", [0, 0, 0.58, 1])).toBe(0.9065353492811752);
    const overshoot = easeProgress(0.3, "bezier", [0.5, 4, 0.5, 1]);
    expect(overshoot).toBeGreaterThan(1);
    expect(overshoot).toBeCloseTo(1.85, 2);
  });

  it("is exact at both ends of every curve", () => {
    for (const controls of [
      [0.5, 4, 0.5, -4],
      [1, 0, 0, 1],
      [0.42, 0, 0.58, 1],
    ] as BezierControls[]) {
      expect(easeProgress(0, "bezier", controls)).toBe(0);
      expect(easeProgress(1, "bezier", controls)).toBe(1);
      expect(easeProgress(7, "bezier", controls)).toBe(1);
    }
  });

  // The CSS keywords ease, ease-in, ease-out and ease-in-out, then curves that overshoot,
  // touch the corners or are nearly flat in time.
  const curves: BezierControls[] = [
    [0.25, 0.1, 0.25, 1],
    [0.42, 0, 1, 1],
    [0, 0, 0.58, 1],
    [0.42, 0, 0.58, 1],
    [0, 0, 1, 1],
    [1, 0, 0, 1],
    [0, 1, 1, 0],
    [0.68, -0.55, 0.265, 1.55],
    [0.5, 4, 0.5, -4],
    [0.99, 0.01, 0.01, 0.99],
    [0.1, 0.9, 0.2, 1],
    [1, 1, 1, 1],
    [0, 0, 0, 0],
  ];

  it.each(curves)("follows the reference solver on [%s, %s, %s, %s]", (...controls) => {
    const reference = BezierEasing(...controls);
    for (const t of grid)
      expect(Math.abs(easeProgress(t, "bezier", controls) - reference(t))).toBeLessThan(1e-6);
  });

  it("keeps the CSS keyword curves' symmetries", () => {
    for (const t of grid) {
      const easeIn = easeProgress(t, "bezier", [0.42, 0, 1, 1]);
      const easeOut = easeProgress(1 - t, "bezier", [0, 0, 0.58, 1]);
      expect(Math.abs(easeIn - (1 - easeOut))).toBeLessThan(1e-12);
      const inOut = easeProgress(t, "bezier", [0.42, 0, 0.58, 1]);
      expect(Math.abs(inOut - (1 - easeProgress(1 - t, "bezier", [0.42, 0, 0.58, 1])))).toBeLessThan(1e-12);
    }
  });

  it("offers the three presets and the starting handles", () => {
    expect(easingPresets.map((preset) => [preset.name, preset.controls])).toEqual([
      ["Ease in", [0.42, 0, 1, 1]],
      ["Ease out", [0, 0, 0.58, 1]],
      ["Ease in/out", [0.42, 0, 0.58, 1]],
    ]);
    expect(defaultEasingHandles).toEqual([0.25, 0.1, 0.25, 1]);
  });
});
