import { describe, expect, it } from "vitest";
import {
  keyAtPoint,
  nearestKeyFrame,
  reachableKeyFrame,
  rowWindow,
  steppedKeyFrame,
} from "../../../src/motion/editor/keyLane";

const keys = [0, 10, 20, 100].map((frame) => ({ frame }));

describe("nearestKeyFrame", () => {
  it.each([
    { frame: 0, expected: 0 },
    { frame: 4, expected: 0 },
    { frame: 5, expected: 0 },
    { frame: 6, expected: 10 },
    { frame: 60, expected: 20 },
    { frame: 61, expected: 100 },
    { frame: 500, expected: 100 },
    { frame: -3, expected: 0 },
  ])("from frame $frame picks the key at $expected (ties go to the earlier)", ({ frame, expected }) => {
    expect(nearestKeyFrame(keys, frame)).toBe(expected);
  });

  it("has none without keys", () => {
    expect(nearestKeyFrame([], 3)).toBeUndefined();
  });
});

describe("keyAtPoint", () => {
  // 101 frames over 1000 px: frame f sits at 10 f px.
  it.each([
    { x: 100, expected: 10 },
    { x: 107, expected: 10 },
    { x: 108, expected: undefined },
    { x: 150, expected: undefined },
    { x: 996, expected: 100 },
    { x: -5, expected: 0 },
  ])("a press at $x px picks $expected", ({ x, expected }) => {
    expect(keyAtPoint(keys, x, 1000, 101)).toBe(expected);
  });

  it.each([
    { what: "no keys", list: [], width: 1000 },
    { what: "a lane not laid out", list: keys, width: 0 },
  ])("picks nothing with $what", ({ list, width }) => {
    expect(keyAtPoint(list, 0, width, 101)).toBeUndefined();
  });

  it("picks the only key of a one-frame take at the left edge", () => {
    expect(keyAtPoint([{ frame: 0 }], 3, 1000, 1)).toBe(0);
  });

  it("finds keys among 100,000 by their place", () => {
    const many = Array.from({ length: 100_000 }, (_, i) => ({ frame: i * 3 }));
    // 300,000 frames over 3,000,000 px: frame f at 10 f px.
    expect(keyAtPoint(many, 10 * 299_997 - 2, 3_000_000, 300_001)).toBe(299_997);
  });
});

describe("reachableKeyFrame", () => {
  it.each([
    { playhead: 14, focus: undefined, expected: 10 },
    { playhead: 14, focus: 100, expected: 100 },
    { playhead: 14, focus: 50, expected: 10 },
  ])("playhead $playhead, key to focus $focus: $expected", ({ playhead, focus, expected }) => {
    expect(reachableKeyFrame(keys, playhead, focus)).toBe(expected);
  });
});

describe("steppedKeyFrame", () => {
  it.each([
    { from: 10, step: "first", expected: 0 },
    { from: 10, step: "last", expected: 100 },
    { from: 10, step: "previous", expected: 0 },
    { from: 10, step: "next", expected: 20 },
    { from: 0, step: "previous", expected: undefined },
    { from: 100, step: "next", expected: undefined },
    { from: 15, step: "next", expected: 20 },
  ] as const)("from the key at $from, $step is $expected", ({ from, step, expected }) => {
    expect(steppedKeyFrame(keys, from, step)).toBe(expected);
  });

  it("has none without keys", () => {
    expect(steppedKeyFrame([], 0, "first")).toBeUndefined();
  });
});

describe("rowWindow", () => {
  it.each([
    { scrollTop: 0, view: 320, count: 200, expected: { start: 0, end: 16 } },
    { scrollTop: 3200, view: 320, count: 200, expected: { start: 94, end: 116 } },
    { scrollTop: 3210, view: 320, count: 200, expected: { start: 94, end: 117 } },
    { scrollTop: 6400, view: 320, count: 200, expected: { start: 194, end: 200 } },
    { scrollTop: 0, view: 320, count: 3, expected: { start: 0, end: 3 } },
    { scrollTop: -50, view: 320, count: 0, expected: { start: 0, end: 0 } },
    { scrollTop: 99_999, view: 320, count: 10, expected: { start: 10, end: 10 } },
  ])(
    "rows of 32 px, $count of them, scrolled $scrollTop px: $expected",
    ({ scrollTop, view, count, expected }) => {
      expect(rowWindow(scrollTop, view, 32, count, 6)).toEqual(expected);
    },
  );
});
