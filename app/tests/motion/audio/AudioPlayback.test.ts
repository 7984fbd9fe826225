import { describe, expect, it } from "vitest";
import { AudioPlayback } from "../../../src/motion/audio/AudioPlayback";
import type { AudioClip } from "../../../src/motion/document";
import { clip, doc } from "../fixtures";
import { constantBuffer } from "./fakeAudio";

/** An audio context that records what is scheduled on it; its clock moves only when told. */
function recordingContext() {
  const log: string[] = [];
  const context = {
    currentTime: 10,
    destination: {},
    resume: async () => {
      log.push("resume");
    },
    createBufferSource: () => {
      const node = {
        buffer: null as AudioBuffer | null,
        onended: null as (() => void) | null,
        connect: () => {},
        disconnect: () => log.push("disconnect source"),
        start: (when: number, offset: number, duration: number) =>
          log.push(`start at ${when.toFixed(3)} from ${offset.toFixed(3)} for ${duration.toFixed(3)}`),
        stop: () => log.push("stop"),
      };
      return node;
    },
    createGain: () => ({
      connect: () => {},
      disconnect: () => {},
      gain: {
        setValueAtTime: (value: number, when: number) => log.push(`gain ${value} at ${when.toFixed(3)}`),
        linearRampToValueAtTime: (value: number, when: number) =>
          log.push(`ramp ${value} at ${when.toFixed(3)}`),
      },
    }),
  };
  return { context, log, playback: new AudioPlayback(context as unknown as AudioContext) };
}

// 10 frames per second keeps the times readable.
const take = (audio: AudioClip[]) =>
  doc({ fps: { numerator: 10, denominator: 1 }, durationFrames: 100, audio });

describe("AudioPlayback.sync", () => {
  it("starts each clip at its place and offset with its gain ramps", async () => {
    const { log, playback } = recordingContext();
    playback.sources.set("sounds/intro.wav", constantBuffer(48000, 20, 0));
    const clips = [
      clip("a", { startFrame: 20, durationFrames: 60, fadeOutFrames: 15, gain: 0.8, offsetSeconds: 1 }),
    ];
    await playback.sync(take(clips), 10, true, undefined);
    expect(log).toEqual([
      "resume",
      "gain 0.8 at 11.000",
      "ramp 0.8 at 15.500",
      "ramp 0 at 17.000",
      "start at 11.000 from 1.000 for 6.000",
    ]);
  });

  it("keeps the schedule while the playhead follows the clock, and re-anchors on drift, a jump back or an edit", async () => {
    const { context, log, playback } = recordingContext();
    playback.sources.set("sounds/intro.wav", constantBuffer(48000, 20, 0));
    const document = take([clip("a")]);
    const starts = () => log.filter((line) => line.startsWith("start")).length;
    await playback.sync(document, 0, true, undefined);
    context.currentTime = 10.5;
    await playback.sync(document, 5, true, undefined);
    expect(starts()).toBe(1);
    await playback.sync(document, 7, true, undefined);
    expect(starts()).toBe(2);
    await playback.sync(document, 3, true, undefined);
    expect(starts()).toBe(3);
    await playback.sync(take([clip("a")]), 3, true, undefined);
    expect(starts()).toBe(4);
    await playback.sync(document, 3, false, undefined);
    expect(log.at(-1)).toBe("disconnect source");
  });

  it("re-triggers a loop of one frame after one frame's time", async () => {
    const { context, log, playback } = recordingContext();
    playback.sources.set("sounds/intro.wav", constantBuffer(48000, 20, 0));
    const document = take([clip("a")]);
    const loop = { start: 4, end: 4 };
    await playback.sync(document, 4, true, loop);
    context.currentTime = 10.05;
    await playback.sync(document, 4, true, loop);
    expect(log.filter((line) => line.startsWith("start"))).toHaveLength(1);
    context.currentTime = 10.1;
    await playback.sync(document, 4, true, loop);
    expect(log.filter((line) => line.startsWith("start"))).toEqual([
      "start at 10.000 from 0.400 for 0.100",
      "start at 10.100 from 0.400 for 0.100",
    ]);
  });

  it.each([
    ["a source not decoded yet", new Map(), "Audio is still loading: a."],
    [
      "a clip longer than its file",
      new Map([["sounds/intro.wav", constantBuffer(48000, 1, 0)]]),
      "a extends past the audio file. Shorten the clip or its source offset.",
    ],
  ])("fails on %s and stops what it scheduled", async (_name, sources, message) => {
    const { log, playback } = recordingContext();
    for (const [path, buffer] of sources) playback.sources.set(path, buffer);
    playback.sources.set("b.wav", constantBuffer(48000, 20, 0));
    const clips = [clip("b", { source: "b.wav" }), clip("a")];
    await expect(playback.sync(take(clips), 0, true, undefined)).rejects.toThrow(message);
    expect(log.slice(-2)).toEqual(["stop", "disconnect source"]);
  });

  it("skips muted and silent clips", async () => {
    const { log, playback } = recordingContext();
    await playback.sync(take([clip("a", { muted: true }), clip("b", { gain: 0 })]), 0, true, undefined);
    expect(log).toEqual(["resume"]);
  });
});
