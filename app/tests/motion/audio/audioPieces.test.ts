import { describe, expect, it } from "vitest";
import { previewBudgetMessage } from "../../../src/agent/errors";
import { clipGainPoints } from "../../../src/motion/audio/clipGainPoints";
import { decodeProjectAudio } from "../../../src/motion/audio/decodeProjectAudio";
import { waveformPeaks } from "../../../src/motion/audio/waveformPeaks";
import { clip } from "../fixtures";
import { audioBuffer, constantBuffer, fakeDecodingContext, pathReader, textBytes } from "./fakeAudio";

describe("clipGainPoints", () => {
  it.each([
    [
      "a fade-out played from the start",
      { gain: 0.8, fadeOutFrames: 15 },
      0,
      100,
      [
        [0, 0.8],
        [45, 0.8],
        [60, 0],
      ],
    ],
    [
      "no fade-out: the end keeps the gain",
      { gain: 0.8 },
      0,
      100,
      [
        [0, 0.8],
        [60, 0.8],
      ],
    ],
    [
      "a fade-in from the start",
      { fadeInFrames: 10 },
      0,
      100,
      [
        [0, 0],
        [10, 1],
        [60, 1],
      ],
    ],
    [
      "a window starting inside the fade-in",
      { fadeInFrames: 10 },
      5,
      100,
      [
        [5, 0.5],
        [10, 1],
        [60, 1],
      ],
    ],
    [
      "a window ending before the clip's end",
      { fadeOutFrames: 20 },
      0,
      50,
      [
        [0, 1],
        [40, 1],
        [50, 0.5],
      ],
    ],
    ["a window after the clip", {}, 60, 100, []],
    ["a window before the clip", { startFrame: 30 }, 0, 30, []],
  ])("%s", (_name, extra, from, to, points) => {
    expect(clipGainPoints(clip("c", extra), from, to)).toEqual(
      points.map(([frame, gain]) => ({ frame, gain })),
    );
  });
});

describe("waveformPeaks", () => {
  it("takes the largest absolute value over all channels in each stretch", () => {
    const buffer = audioBuffer(8, [0.1, -0.5, 0.2, 0, 0, 0, 0.3, 0], [0, 0, -0.9, 0, 0, 0, 0, 0.05]);
    expect(waveformPeaks(buffer, 4)).toEqual([0.5, 0.9, 0, 0.3].map(Math.fround));
  });

  it("gives every stretch at least one sample of a file shorter than the count", () => {
    const buffer = audioBuffer(8, [0.25, -1, 0.5]);
    expect(waveformPeaks(buffer, 6)).toEqual([0.25, 0.25, 1, 1, 0.5, 0.5]);
    expect(waveformPeaks(buffer)).toHaveLength(128);
  });
});

describe("decodeProjectAudio", () => {
  const sources = new Map([
    ["a.wav", constantBuffer(48000, 1, 0.5)],
    ["long.wav", constantBuffer(100, 335545, 0, 1)],
  ]);
  const { context } = fakeDecodingContext(sources);

  it("decodes a file read within the 32 MB budget", async () => {
    const budgets: number[] = [];
    const buffer = await decodeProjectAudio(context, "a.wav", (path, maxBytes) => {
      budgets.push(maxBytes);
      return pathReader(path);
    });
    expect(buffer.duration).toBe(1);
    expect(budgets).toEqual([33554432]);
  });

  it.each([
    ["an empty file", async () => textBytes(""), "Choose an audio file smaller than 32 MB."],
    [
      "a file over the budget",
      () => Promise.reject(new Error(previewBudgetMessage)),
      "Choose an audio file smaller than 32 MB.",
    ],
    [
      "bytes that do not decode",
      async () => textBytes("noise"),
      "Cannot decode a.wav. Try a WAV or MP3 file.",
    ],
    ["an unreadable file", () => Promise.reject(new Error("Not found")), "Not found"],
  ])("refuses %s", async (_name, read, message) => {
    await expect(decodeProjectAudio(context, "a.wav", read)).rejects.toThrow(message);
  });

  const encoded = (text: string) => new TextEncoder().encode(text);
  it.each([
    ["bytes in a buffer of their own", () => encoded("a.wav")],
    // A view into a larger download: decoding its whole buffer would read the bytes around it.
    ["a view of part of a larger buffer", () => encoded("..a.wav..").subarray(2, 7)],
  ])("decodes a file read as %s", async (_name, bytes) => {
    const buffer = await decodeProjectAudio(context, "a.wav", async () => bytes());
    expect(buffer.duration).toBe(1);
  });

  it("refuses an empty file read as bytes", async () => {
    await expect(decodeProjectAudio(context, "a.wav", async () => new Uint8Array(0))).rejects.toThrow(
      "Choose an audio file smaller than 32 MB.",
    );
  });

  it("refuses a file that decodes to more than 128 MB", async () => {
    await expect(decodeProjectAudio(context, "long.wav", pathReader)).rejects.toThrow(
      "This audio file is too long to preview. Trim it before adding it.",
    );
  });
});
