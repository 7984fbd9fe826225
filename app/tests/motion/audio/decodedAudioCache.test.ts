import { afterEach, describe, expect, it, vi } from "vitest";
import { DecodedAudioCache, idleAudioMs } from "../../../src/motion/audio/decodedAudioCache";
import { constantBuffer, fakeDecodingContext, textBytes } from "./fakeAudio";

const sources = new Map([
  ["theme", constantBuffer(48000, 1, 0.5)],
  ["theme, edited", constantBuffer(48000, 2, 0.25)],
]);

/** A decoding context at `sampleRate` that records what it decoded. */
function contextAt(sampleRate: number) {
  const { context, decoded } = fakeDecodingContext(sources);
  return { context: { ...context, sampleRate } as unknown as BaseAudioContext, decoded };
}

/** Reads every path as the given file contents, so a file can change under the same path. */
const fileHolding = (contents: string) => async () => textBytes(contents);

afterEach(() => {
  vi.useRealTimers();
});

describe("DecodedAudioCache", () => {
  it("decodes a file once for every holder at the same rate, and again at another rate", async () => {
    const cache = new DecodedAudioCache();
    const adding = contextAt(48000);
    const panel = contextAt(48000);
    const mix = contextAt(44100);
    const added = await cache.decode(adding.context, "sounds/theme.mp3", fileHolding("theme"));
    added.release();
    const shown = await cache.decode(panel.context, "sounds/theme.mp3", fileHolding("theme"));
    await cache.decode(mix.context, "sounds/theme.mp3", fileHolding("theme"));
    expect(shown.buffer).toBe(added.buffer);
    expect([adding.decoded, panel.decoded, mix.decoded]).toEqual([["theme"], [], ["theme"]]);
  });

  it.each([
    ["the file changed under the same path", "sounds/theme.mp3", "theme, edited", ["theme", "theme, edited"]],
    ["another path holds the same bytes", "sounds/copy.mp3", "theme", ["theme"]],
  ])("tells files apart by their bytes: %s", async (_name, path, contents, decoded) => {
    const cache = new DecodedAudioCache();
    const { context, decoded: seen } = contextAt(48000);
    await cache.decode(context, "sounds/theme.mp3", fileHolding("theme"));
    const second = await cache.decode(context, path, fileHolding(contents));
    expect(seen).toEqual(decoded);
    expect(second.buffer).toBe(sources.get(contents));
  });

  it("keeps a released buffer only for a while, and a held one until its last holder releases it", async () => {
    vi.useFakeTimers();
    const cache = new DecodedAudioCache();
    const { context, decoded } = contextAt(48000);
    const read = fileHolding("theme");
    const first = await cache.decode(context, "a.mp3", read);
    const second = await cache.decode(context, "a.mp3", read);
    first.release();
    first.release(); // a second release of the same hold changes nothing
    vi.advanceTimersByTime(idleAudioMs + 1);
    (await cache.decode(context, "a.mp3", read)).release();
    expect(decoded).toEqual(["theme"]);

    second.release();
    vi.advanceTimersByTime(idleAudioMs - 1);
    (await cache.decode(context, "a.mp3", read)).release();
    expect(decoded).toEqual(["theme"]);
    vi.advanceTimersByTime(idleAudioMs + 1);
    await cache.decode(context, "a.mp3", read);
    expect(decoded).toEqual(["theme", "theme"]);
  });

  it("forgets idle buffers when dropped, but not held ones", async () => {
    const cache = new DecodedAudioCache();
    const { context, decoded } = contextAt(48000);
    const held = await cache.decode(context, "a.mp3", fileHolding("theme"));
    (await cache.decode(context, "b.mp3", fileHolding("theme, edited"))).release();
    cache.dropIdle();
    await cache.decode(context, "a.mp3", fileHolding("theme"));
    await cache.decode(context, "b.mp3", fileHolding("theme, edited"));
    expect(decoded).toEqual(["theme", "theme, edited", "theme, edited"]);
    held.release();
  });

  it("keeps no failure: a file that did not decode is tried again", async () => {
    const cache = new DecodedAudioCache();
    const { context, decoded } = contextAt(48000);
    for (let attempt = 0; attempt < 2; attempt += 1) {
      await expect(cache.decode(context, "noise.mp3", fileHolding("noise"))).rejects.toThrow(
        "Cannot decode noise.mp3. Try a WAV or MP3 file.",
      );
    }
    expect(decoded).toEqual(["noise", "noise"]);
  });
});
