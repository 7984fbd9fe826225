import { describe, expect, it } from "vitest";
import { AdaptiveResolution, previewPixelRatio } from "../../../src/content3d/audition/adaptiveResolution";

const feed = (adaptive: AdaptiveResolution, ms: number, count: number) => {
  for (let i = 0; i < count; i += 1) adaptive.sample(ms);
  return adaptive.scale;
};

describe("AdaptiveResolution", () => {
  it("steps down under sustained 30 ms frames and stops at half", () => {
    const adaptive = new AdaptiveResolution();
    const steps = [1, 2, 3, 4, 5].map(() => feed(adaptive, 30, 24));
    expect(steps.map((s) => Number(s.toFixed(3)))).toEqual([0.8, 0.64, 0.512, 0.5, 0.5]);
  });

  it("decides only after 24 counted samples, ignoring odd ones", () => {
    const adaptive = new AdaptiveResolution();
    feed(adaptive, 30, 23);
    for (const odd of [Number.NaN, Infinity, 0, -5, 251]) adaptive.sample(odd);
    expect(adaptive.scale).toBe(1);
    adaptive.sample(30);
    expect(adaptive.scale).toBe(0.8);
  });

  it.each([
    [20, 0.8],
    [10, 0.9],
  ])("a mean of %d ms after a slow window leaves the scale at %d", (ms, expected) => {
    const adaptive = new AdaptiveResolution();
    feed(adaptive, 30, 24);
    expect(feed(adaptive, ms, 24)).toBeCloseTo(expected);
  });

  it("never rises above full scale", () => {
    expect(feed(new AdaptiveResolution(), 5, 48)).toBe(1);
  });
});

describe("previewPixelRatio", () => {
  it.each<[number, number, number, number, number]>([
    [2, 500, 500, 1, 2],
    [3, 500, 500, 1, 2],
    [0.5, 500, 500, 1, 1],
    [2, 2000, 1000, 1, Math.sqrt(0.5)],
    [2, 500, 500, 0.3, 1],
    [2, 0, 0, 1, 2],
  ])("device %d, %d × %d, scale %d → %d", (dpr, width, height, scale, expected) => {
    expect(previewPixelRatio(dpr, width, height, scale)).toBeCloseTo(expected);
  });
});
