import { describe, expect, it } from "vitest";
import { clipAtPlayhead } from "../../../src/motion/audio/newClip";
import { doc } from "../fixtures";

const take = doc({ durationFrames: 150 });

describe("clipAtPlayhead", () => {
  it.each([
    ["a 5-second file near the end of the take", 140, 5, 10],
    ["the same file at frame 0", 0, 5, 150],
    ["a file shorter than the rest of the take", 0, 2.01, 60],
  ])("sizes %s", (_name, playhead, seconds, frames) => {
    expect(clipAtPlayhead(take, playhead, "sounds/theme.mp3", seconds, "audio-1")).toEqual({
      id: "audio-1",
      name: "theme.mp3",
      source: "sounds/theme.mp3",
      startFrame: playhead,
      durationFrames: frames,
      offsetSeconds: 0,
      gain: 1,
      muted: false,
      fadeInFrames: 0,
      fadeOutFrames: 0,
    });
  });

  it("refuses a file shorter than one frame", () => {
    expect(() => clipAtPlayhead(take, 0, "a.wav", 0.02)).toThrow("This file is shorter than one frame.");
  });

  it("names new clips audio- plus a random id", () => {
    expect(clipAtPlayhead(take, 0, "a.wav", 1).id).toMatch(/^audio-[0-9a-f-]{36}$/);
  });
});
