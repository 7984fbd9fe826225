import { describe, expect, it } from "vitest";
import { mixExportAudio } from "../../../src/motion/audio/mixExportAudio";
import type { AudioClip } from "../../../src/motion/document";
import { clip, doc } from "../fixtures";
import { audioBuffer, constantBuffer, fakeDecodingContext, pathReader } from "./fakeAudio";

// 10 frames per second: one frame is 4800 output samples.
const take = (audio: AudioClip[], durationFrames = 100) =>
  doc({ fps: { numerator: 10, denominator: 1 }, durationFrames, audio });

function mix(
  audio: AudioClip[],
  f0: number,
  f1: number,
  sources: Map<string, AudioBuffer>,
  signal = new AbortController().signal,
) {
  const fake = fakeDecodingContext(sources);
  return {
    result: mixExportAudio(take(audio), f0, f1, pathReader, signal, () => fake.context),
    decoded: fake.decoded,
  };
}

const mono = new Map([["sounds/intro.wav", constantBuffer(48000, 10, 0.5)]]);

describe("mixExportAudio", () => {
  it("feeds a mono source to both channels at the clip's place", async () => {
    const output = (await mix([clip("a", { startFrame: 2, durationFrames: 3 })], 0, 9, mono).result)!;
    expect(output.length).toBe(48000);
    for (const c of [0, 1]) {
      const data = output.getChannelData(c);
      expect([data[9599], data[9600], data[23999], data[24000]]).toEqual([0, 0.5, 0.5, 0]);
    }
  });

  it("keeps left and right of a stereo source, reads from the offset and interpolates", async () => {
    const stereo = new Map([
      ["s.wav", audioBuffer(4, [0, 1, 2, 3, 4, 5, 6, 7], [0, -1, -2, -3, -4, -5, -6, -7])],
    ]);
    // At 4 samples per second, output sample 6000 (0.125 s) reads position 0.5 + 1.5 past the offset.
    const output = (await mix(
      [clip("s", { source: "s.wav", offsetSeconds: 0.25, durationFrames: 10 })],
      0,
      9,
      stereo,
    ).result)!;
    expect(output.getChannelData(0)[6000]).toBeCloseTo(1.5);
    expect(output.getChannelData(1)[6000]).toBeCloseTo(-1.5);
  });

  it("applies fades between frames and sums overlapping clips without limiting", async () => {
    const clips = [
      clip("a", { durationFrames: 10, fadeInFrames: 2 }),
      clip("b", { durationFrames: 10, gain: 0.8 }),
    ];
    const { result, decoded } = mix(clips, 0, 9, mono);
    const left = (await result)!.getChannelData(0);
    expect(left[2400]).toBeCloseTo(0.5 * 0.25 + 0.4);
    expect(left[20000]).toBeCloseTo(0.9);
    expect(decoded).toEqual(["sounds/intro.wav"]);
  });

  it.each([
    ["muted", { muted: true }],
    ["at gain 0", { gain: 0 }],
    ["outside the range", { startFrame: 50, durationFrames: 10 }],
  ])("answers nothing when the only clip is %s", async (_name, extra) => {
    expect(await mix([clip("a", extra)], 0, 9, mono).result).toBeUndefined();
  });

  it.each([
    ["121 seconds", 0, 1209],
    ["a fractional frame", 0, 9.5],
    ["a negative start", -1, 9],
    ["an end before the start", 5, 4],
    ["an end past the take", 0, 2000],
  ])("refuses %s", async (_name, f0, f1) => {
    const long = doc({ fps: { numerator: 10, denominator: 1 }, durationFrames: 2000, audio: [clip("a")] });
    await expect(mixExportAudio(long, f0, f1, pathReader, new AbortController().signal)).rejects.toThrow(
      "Export audio needs a valid range of at most 120 seconds.",
    );
  });

  it("allows two samples of slack at the file's end and refuses more", async () => {
    const short = new Map([["sounds/intro.wav", constantBuffer(48000, 1 - 2 / 48000, 0.5)]]);
    await expect(mix([clip("Theme", { durationFrames: 10 })], 0, 9, short).result).resolves.toBeDefined();
    await expect(mix([clip("Theme", { durationFrames: 11 })], 0, 19, short).result).rejects.toThrow(
      "Theme extends past the audio file. Shorten the clip or its source offset.",
    );
  });

  it("refuses sources that decode to more than 128 MB together", async () => {
    // Only the decoded size counts before the limit fails, so the samples are never made.
    const big = (path: string) =>
      [
        path,
        {
          length: 18_000_000,
          numberOfChannels: 1,
          sampleRate: 1000,
          duration: 18000,
          getChannelData: () => new Float32Array(0),
        } as unknown as AudioBuffer,
      ] as const;
    const sources = new Map([big("a.wav"), big("b.wav")]);
    const clips = [clip("a", { source: "a.wav" }), clip("b", { source: "b.wav" })];
    await expect(mix(clips, 0, 9, sources).result).rejects.toThrow(
      "Audio exceeds the 128 MB decoded memory limit. Use shorter source files.",
    );
  });

  it("stops with the cancellation between blocks", async () => {
    const controller = new AbortController();
    const { result } = mix(
      [clip("a", { durationFrames: 100 })],
      0,
      99,
      new Map([["sounds/intro.wav", constantBuffer(48000, 10, 0.5)]]),
      controller.signal,
    );
    setTimeout(() => controller.abort(new Error("Export canceled.")), 0);
    await expect(result).rejects.toThrow("Export canceled.");
  });
});
