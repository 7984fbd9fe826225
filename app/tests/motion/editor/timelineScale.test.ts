import { describe, expect, it } from "vitest";
import { timelineTicks, wheelZoom, zoomAnchor } from "../../../src/motion/editor/timelineScale";

describe("timelineTicks", () => {
  it.each([
    { length: 1, zoom: 1, expected: [0] },
    { length: 150, zoom: 1, expected: [0, 20, 40, 60, 80, 100, 120, 140] },
    { length: 11, zoom: 1, expected: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10] },
    { length: 1001, zoom: 1, expected: [0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000] },
  ])("ticks a take of $length frames at zoom $zoom", ({ length, zoom, expected }) => {
    expect(timelineTicks(length, zoom)).toEqual(expected);
  });

  it("ticks every 2 frames of 150 at zoom 8", () => {
    const ticks = timelineTicks(150, 8);
    expect(ticks.slice(0, 3)).toEqual([0, 2, 4]);
    expect(ticks.at(-1)).toBe(148);
  });
});

describe("zoomAnchor", () => {
  const base = { rulerLeft: 100, rulerWidth: 1000, visibleWidth: 600, visibleRulerLeft: 150 };

  it.each([
    { name: "the pointer", input: { playheadFraction: 0.1, pointerX: 300 }, fraction: 0.2, screen: 300 },
    {
      name: "the pointer clamped to the visible ruler",
      input: { playheadFraction: 0.1, pointerX: 20 },
      fraction: 0.05,
      screen: 150,
    },
    { name: "the playhead on screen", input: { playheadFraction: 0.3 }, fraction: 0.3, screen: 400 },
    {
      name: "the middle when the playhead is off screen",
      input: { playheadFraction: 0.9 },
      fraction: 0.275,
      screen: 375,
    },
    {
      name: "the middle when the playhead hides under the names",
      input: { playheadFraction: 0.01 },
      fraction: 0.275,
      screen: 375,
    },
  ])("anchors at $name", ({ input, fraction, screen }) => {
    const anchor = zoomAnchor({ ...base, ...input });
    expect(anchor.fraction).toBeCloseTo(fraction, 9);
    expect(anchor.screen).toBeCloseTo(screen, 9);
  });

  it("keeps the fraction within the ruler", () => {
    expect(
      zoomAnchor({ ...base, rulerLeft: 500, rulerWidth: 10, playheadFraction: 0, pointerX: 590 }).fraction,
    ).toBe(1);
  });
});

describe("wheelZoom", () => {
  it.each([
    {
      name: "a huge pixel delta zooms out by at most e^0.4",
      current: 4,
      delta: 5000,
      mode: 0,
      expected: 4 * Math.exp(-0.4),
    },
    {
      name: "a huge negative delta zooms in by at most e^0.4",
      current: 2,
      delta: -5000,
      mode: 0,
      expected: 2 * Math.exp(0.4),
    },
    { name: "line units count 16 px", current: 2, delta: -5, mode: 1, expected: 2 * Math.exp(0.16) },
    {
      name: "page units count the area's width",
      current: 2,
      delta: 1,
      mode: 2,
      expected: 2 * Math.exp(-0.4),
    },
    { name: "the factor stays at most 8", current: 7.9, delta: -200, mode: 0, expected: 8 },
    { name: "the factor stays at least 1", current: 1, delta: 100, mode: 0, expected: 1 },
  ])("$name", ({ current, delta, mode, expected }) => {
    expect(wheelZoom(current, delta, mode, 800)).toBeCloseTo(expected, 9);
  });
});
