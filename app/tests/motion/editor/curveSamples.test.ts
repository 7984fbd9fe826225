import { describe, expect, it } from "vitest";
import { curveData, curveFrames } from "../../../src/motion/editor/curveSamples";
import { doc, key, track } from "../fixtures";

describe("curveFrames", () => {
  it("adds each key's frame and the frame just before it, never below 0", () => {
    const frames = curveFrames(
      11,
      track("t", "visible", [key(0, true, { interpolation: "hold" }), key(5.5, false)]),
    );
    expect(frames).toEqual([0, 1, 2, 3, 4, 5, 5.499, 5.5, 6, 7, 8, 9, 10]);
  });

  it("spreads at most 401 frames over a long take", () => {
    const frames = curveFrames(100000, track("t", "opacity", [key(0, 1)]));
    expect(frames).toHaveLength(401);
    expect(frames.at(-1)).toBe(99999);
  });
});

describe("curveData", () => {
  it("draws a hold channel as a step at each key", () => {
    const hold = track("t", "opacity", [
      key(0, 0.2, { interpolation: "hold" }),
      key(4, 0.8, { interpolation: "hold" }),
    ]);
    const data = curveData(doc({ durationFrames: 9, tracks: [hold] }), hold);
    const at = (frame: number) => data.components[0][data.frames.indexOf(frame)];
    expect([at(3.999), at(4)]).toEqual([0.2, 0.8]);
    expect(data.low).toBeCloseTo(0.2 - 0.1, 9);
    expect(data.high).toBeCloseTo(0.8 + 0.1, 9);
  });

  it("draws visibility as 0 and 1 and vectors as one line per component", () => {
    const visible = track("v", "visible", [
      key(0, true, { interpolation: "hold" }),
      key(3, false, { interpolation: "hold" }),
    ]);
    const take = doc({ durationFrames: 5, tracks: [visible] });
    expect(new Set(curveData(take, visible).components[0])).toEqual(new Set([0, 1]));
    const moving = track("p", "position", [key(0, [0, 0, 0]), key(4, [10, 20, 30])]);
    const data = curveData(doc({ durationFrames: 5, tracks: [moving] }), moving);
    expect(data.components).toHaveLength(3);
    expect(data.high).toBeCloseTo(30 + 30 * 0.12, 9);
  });
});
