import { describe, expect, it } from "vitest";
import { differingPixelRatio } from "../../src/preview/imageDiff";

/** 96 × 96 RGBA pixels of one grey, the first `differing` of them changed by `delta` in red. */
function pixels(differing = 0, delta = 49): Uint8ClampedArray {
  const bytes = new Uint8ClampedArray(96 * 96 * 4).fill(100);
  for (let i = 0; i < differing; i += 1) bytes[i * 4] = 100 + delta;
  return bytes;
}

describe("differingPixelRatio", () => {
  it.each([
    ["184 of 9216 pass", 184, 49, 184 / 9216],
    ["185 of 9216", 185, 49, 185 / 9216],
    ["a sum of exactly 48 is the same colour", 9216, 48, 0],
  ])("%s", (_label, differing, delta, ratio) => {
    expect(differingPixelRatio(pixels(), pixels(differing, delta))).toBe(ratio);
  });

  it("splits the difference over the channels and leaves alpha out", () => {
    const golden = new Uint8ClampedArray([10, 10, 10, 255, 10, 10, 10, 255]);
    const now = new Uint8ClampedArray([26, 26, 26, 0, 27, 27, 26, 0]);
    expect(differingPixelRatio(golden, now)).toBe(0.5);
  });

  it("counts over the shorter run; nothing to compare is a full difference", () => {
    expect(differingPixelRatio(pixels(), pixels().subarray(0, 40))).toBe(0);
    expect(differingPixelRatio(new Uint8ClampedArray(3), pixels())).toBe(1);
  });
});
