import { describe, expect, it } from "vitest";
import {
  filmAspectRatio,
  filmMetadata,
  filmPlayerUrl,
  filmSizes,
  horizontalFov,
  sizeLabel,
  spatialRequest,
} from "../../../src/motion/film/filmFormats";

describe("film formats", () => {
  it("keeps the second size when switching to stereo and labels both eyes", () => {
    const size = filmSizes.stereo[1];
    expect(size).toEqual({ width: 3840, height: 1080 });
    expect(sizeLabel("stereo", size)).toBe("3840 × 1080 · both eyes");
    expect(sizeLabel("mp4", filmSizes.flat[1])).toBe("1920 × 1080");
  });

  it.each([
    ["stereo", { width: 2560, height: 720 }, 16 / 9],
    ["360", { width: 4096, height: 2048 }, 16 / 9],
    ["mp4", { width: 1280, height: 720 }, 1280 / 720],
  ] as const)("frames %s at the right aspect", (format, size, ratio) => {
    expect(filmAspectRatio(format, size)).toBeCloseTo(ratio);
  });

  it.each([
    ["a stereo film without shots sends the baseline only", "stereo", undefined, { baselineMm: 64 }],
    [
      "a stereo film with a shot sends its field of view",
      "apple",
      70,
      { baselineMm: 64, horizontalFovDegrees: 70 },
    ],
    ["a 360° film sends neither", "360", 70, {}],
  ] as const)("%s", (_name, format, hfov, extra) => {
    const { projection, stereo, ...rest } = filmMetadata("shots/intro.motion.json", format, 64, hfov);
    expect(rest).toEqual({ title: "intro", ...extra });
    expect([projection, stereo]).toEqual(
      format === "360" ? ["equirectangular-360", "mono"] : ["flat", "left-right"],
    );
  });

  it("names a film without a take name Film", () => {
    expect(filmMetadata(".motion.json", "mp4", 64, undefined).title).toBe("Film");
  });

  it("converts the vertical field of view for one eye", () => {
    expect(horizontalFov(90, 1000, 1000)).toBeCloseTo(90);
    expect(horizontalFov(50, 1280, 720)).toBeCloseTo(79.32, 1);
  });

  it("asks the agent for an Apple 360° movie beside the saved film and opens its player", () => {
    const saved = {
      video: "public/films/intro/intro.mp4",
      videoRevision: 3,
      manifest: "public/films/intro/film.film.json",
    };
    expect(spatialRequest("apple360", saved, 64, undefined)).toEqual({
      source: "public/films/intro/intro.mp4",
      sourceRevision: 3,
      output: "public/films/intro/intro.360.mov",
      profile: "apmp-hevc",
      manifest: "public/films/intro/film.film.json",
    });
    expect(spatialRequest("apple", saved, 60, 70)).toMatchObject({
      output: "public/films/intro/intro.spatial.mov",
      baselineMm: 60,
      horizontalFovDegrees: 70,
      disparityAdjustment: 0,
      profile: "mv-hevc",
    });
    expect(filmPlayerUrl(saved.manifest, "http://127.0.0.1:5173/preview/?x=1")).toBe(
      "http://127.0.0.1:5173/films/intro/index.html",
    );
  });
});
