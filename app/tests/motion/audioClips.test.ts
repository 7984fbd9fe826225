import { describe, expect, it } from "vitest";
import { isAudioSourcePath, validateAudioClips } from "../../src/motion/audioClips";
import { clip } from "./fixtures";

describe("isAudioSourcePath", () => {
  it.each([
    "sounds/intro.MP3",
    "a.wav",
    "music/theme song (final).flac",
    "voice/line.m4a",
    "x/y/z.webm",
    "a.aac",
    "b.ogg",
    `${"a".repeat(1020)}.wav`,
  ])("accepts %s", (path) => {
    expect(isAudioSourcePath(path)).toBe(true);
  });

  it.each([
    "sounds/.hidden.wav",
    ".music/a.wav",
    "/abs.wav",
    "a//b.wav",
    "a/b.wav/",
    "../up.wav",
    "a/../b.wav",
    "./a.wav",
    "c:/x.wav",
    "a%20b.wav",
    "a\\b.wav",
    "a.wav?x",
    "a#b.wav",
    "a\nb.wav",
    "a\u0000.wav",
    "song.mp4",
    "wav",
    ".wav",
    "",
    `${"a".repeat(1021)}.wav`,
    42,
    null,
  ])("refuses %j", (path) => {
    expect(isAudioSourcePath(path)).toBe(false);
  });
});

describe("validateAudioClips", () => {
  const refused = (rule: string) => `Invalid motion audio: ${rule}`;

  it.each([
    ["not an array", {}, "expected at most 128 clips"],
    ["129 clips", Array.from({ length: 129 }, (_, i) => clip(`c${i}`)), "expected at most 128 clips"],
    ["a repeated id", [clip("a"), clip("a")], "clip IDs must be unique"],
    ["an id with a slash", [clip("a/b")], "clip IDs must be unique"],
    ["a blank name", [clip("a", { name: " " })], "clip name is required"],
    ["a hidden source", [clip("a", { source: "sounds/.hidden.wav" })], "choose a project audio file"],
    [
      "a start at the end",
      [clip("a", { startFrame: 100, durationFrames: 1 })],
      "clip must fit within the take",
    ],
    [
      "a clip past the end",
      [clip("a", { startFrame: 50, durationFrames: 51 })],
      "clip must fit within the take",
    ],
    [
      "an offset of a day and a second",
      [clip("a", { offsetSeconds: 86401 })],
      "invalid source offset, volume or mute",
    ],
    ["a gain above 1", [clip("a", { gain: 1.01 })], "invalid source offset, volume or mute"],
    ["mute as text", [clip("a", { muted: "false" as never })], "invalid source offset, volume or mute"],
    [
      "fades longer than the clip",
      [clip("a", { fadeInFrames: 30, fadeOutFrames: 31 })],
      "fades must fit within the clip",
    ],
    ["a fractional fade", [clip("a", { fadeInFrames: 0.5 })], "fades must fit within the clip"],
  ])("refuses %s", (_, value, rule) => {
    expect(() => validateAudioClips(value, 100)).toThrow(refused(rule));
  });

  it("accepts clips that just fit, trimmed and without foreign members", () => {
    const clips = validateAudioClips(
      [
        { ...clip("a", { name: "  Theme ", fadeInFrames: 30, fadeOutFrames: 30 }), loop: true },
        clip("b", { startFrame: 99, durationFrames: 1, offsetSeconds: 86400, gain: 0, muted: true }),
      ],
      100,
    );
    expect(clips[0]).toEqual(clip("a", { name: "Theme", fadeInFrames: 30, fadeOutFrames: 30 }));
    expect(clips[1].startFrame).toBe(99);
    expect(
      validateAudioClips(
        Array.from({ length: 128 }, (_, i) => clip(`c${i}`)),
        100,
      ),
    ).toHaveLength(128);
  });
});
