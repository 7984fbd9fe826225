import { describe, expect, it } from "vitest";
import {
  isKeyFrame,
  keyFrameInterval,
  validateFilmRange,
  type FilmRange,
} from "../../../src/motion/film/filmRange";
import { doc } from "../fixtures";

const take = doc({ durationFrames: 20000 });
const flat: FilmRange = { start: 0, end: 9, width: 1280, height: 720 };
const sphere: FilmRange = {
  ...flat,
  width: 4096,
  height: 2048,
  projection: "equirectangular-360",
  container: "mp4",
};
const stereo: FilmRange = { ...flat, width: 2560, height: 720, stereo: "left-right", container: "mp4" };

describe("validateFilmRange", () => {
  it.each<[string, number, number, number, number]>([
    ["two minutes at 30 fps", 30, 1, 3599, 3600],
    ["60 seconds at 240 fps", 240, 1, 14399, 14400],
    ["two minutes at 30000/1001 fps", 30000, 1001, 3595, 3596],
  ])("accepts %s", (_name, numerator, denominator, end, frames) => {
    const film = doc({ durationFrames: 20000, fps: { numerator, denominator } });
    expect(validateFilmRange(film, { ...flat, end })).toEqual({
      frames,
      secondsPerFrame: denominator / numerator,
    });
  });

  const refusals: [string, FilmRange, string, number?][] = [
    [
      "a range past two minutes",
      { ...flat, end: 3600 },
      "Export up to two minutes at a time. Shorten the In/Out range.",
    ],
    [
      "14401 frames at 240 fps",
      { ...flat, end: 14400 },
      "Export up to two minutes at a time. Shorten the In/Out range.",
      240,
    ],
    ["a start after its end", { ...flat, start: 5, end: 4 }, "Choose an export range within the take."],
    ["an end past the take", { ...flat, end: 20000 }, "Choose an export range within the take."],
    ["a fractional start", { ...flat, start: 0.5 }, "Choose an export range within the take."],
    ["a negative start", { ...flat, start: -1 }, "Choose an export range within the take."],
    ["an unknown container", { ...flat, container: "mov" as "mp4" }, "Choose a supported film format."],
    [
      "an unknown stereo layout",
      { ...flat, stereo: "top-bottom" as "mono" },
      "Choose a supported film format.",
    ],
    [
      "a 360° frame of 2048 × 1000",
      { ...sphere, width: 2048, height: 1000 },
      "360 export requires a monoscopic 2:1 frame.",
    ],
    [
      "a stereo 360° frame",
      { ...sphere, stereo: "left-right" },
      "360 export requires a monoscopic 2:1 frame.",
    ],
    [
      "a 360° range without container",
      { ...sphere, container: undefined },
      "Immersive exports use MP4 with projection metadata.",
    ],
    [
      "a stereo WebM",
      { ...stereo, container: "webm" },
      "Immersive exports use MP4 with projection metadata.",
    ],
    [
      "a baseline of 0.5 on a mono film",
      { ...flat, baselineMm: 0.5 },
      "Stereo baseline must be between 1 and 100 mm.",
    ],
    ["a baseline of 101", { ...flat, baselineMm: 101 }, "Stereo baseline must be between 1 and 100 mm."],
    [
      "a baseline that is not a number",
      { ...flat, baselineMm: Number.NaN },
      "Stereo baseline must be between 1 and 100 mm.",
    ],
    [
      "4096 × 2050",
      { ...flat, width: 4096, height: 2050 },
      "Export size must use even dimensions up to 4096 × 2048.",
    ],
    [
      "4098 × 2048",
      { ...sphere, width: 4098, height: 2048, projection: "flat" },
      "Export size must use even dimensions up to 4096 × 2048.",
    ],
    [
      "62 × 62",
      { ...flat, width: 62, height: 62 },
      "Export size must use even dimensions up to 4096 × 2048.",
    ],
    ["an odd height", { ...flat, height: 721 }, "Export size must use even dimensions up to 4096 × 2048."],
    [
      "a left-right 2562 × 720",
      { ...stereo, width: 2562 },
      "Export size must use even dimensions up to 4096 × 2048.",
    ],
  ];
  it.each(refusals)("refuses %s", (_name, range, message, fps = 30) => {
    const film = doc({ durationFrames: 20000, fps: { numerator: fps, denominator: 1 } });
    expect(() => validateFilmRange(film, range)).toThrow(message);
  });

  it.each<[string, FilmRange]>([
    ["a 4096 × 2048 360° film", sphere],
    ["a 2560 × 720 side-by-side film", stereo],
    ["a flat range without container (WebM)", flat],
  ])("accepts %s", (_name, range) => {
    expect(validateFilmRange(take, range).frames).toBe(10);
  });

  it("checks the take itself first", () => {
    expect(() => validateFilmRange(doc({ durationFrames: 0 }), flat)).toThrow(/Invalid motion/);
  });
});

describe("key frames", () => {
  it.each([
    [30, 1, 60],
    [24, 1, 48],
    [30000, 1001, 60],
    [1, 1, 2],
    [240, 1, 480],
    [5, 4, 3],
  ])("at %i/%i fps come every %i frames", (numerator, denominator, interval) => {
    const secondsPerFrame = denominator / numerator;
    expect(keyFrameInterval(secondsPerFrame)).toBe(interval);
    expect([0, interval, interval * 2].every((index) => isKeyFrame(index, secondsPerFrame))).toBe(true);
    expect(isKeyFrame(interval - 1, secondsPerFrame)).toBe(interval === 1);
  });
});
