import { describe, expect, it } from "vitest";
import { monotonicProgress, usdProgressFraction } from "../../../src/content3d/usd/progressFraction";
import type { UsdProgress } from "../../../src/content3d/usd/types";

describe("usdProgressFraction", () => {
  it.each([
    [{ stage: "layers", loaded: 0, total: 1, bytes: 0 }, 0],
    [{ stage: "layers", loaded: 3, total: 3, bytes: 9 }, 0.3],
    [{ stage: "compose", round: 2 }, 0.45],
    [{ stage: "geometry", loaded: 1, total: 2 }, 0.65],
    [{ stage: "geometry", loaded: 0, total: 0 }, 0.8],
    [{ stage: "textures", loaded: 0, total: 0, bytes: 0 }, 1],
    [{ stage: "textures", loaded: 1, total: 4, bytes: 0 }, 0.85],
  ] as [UsdProgress, number][])("%j gives %d", (progress, fraction) => {
    expect(usdProgressFraction(progress)).toBeCloseTo(fraction, 10);
  });

  it("never goes back, even when more layers are found", () => {
    const next = monotonicProgress();
    const seen = (
      [
        { stage: "layers", loaded: 1, total: 1, bytes: 0 },
        { stage: "layers", loaded: 1, total: 9, bytes: 0 },
        { stage: "layers", loaded: 9, total: 9, bytes: 0 },
        { stage: "compose", round: 1 },
        { stage: "layers", loaded: 10, total: 11, bytes: 0 },
        { stage: "geometry", loaded: 1, total: 1 },
        { stage: "textures", loaded: 0, total: 3, bytes: 0 },
      ] as UsdProgress[]
    ).map(next);
    expect(seen).toEqual([...seen].sort((a, b) => a - b));
    [0.2, 0.2, 0.36, 0.45, 0.45, 0.8, 0.8].forEach((value, i) => expect(seen[i]).toBeCloseTo(value, 10));
  });
});
