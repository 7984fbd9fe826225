// The page's own film work without a browser: the projection rewrite of a 150 MB MP4, and the 48 kHz
// mix of a two-minute range with eight clips, with the longest stretch between two yields. Each
// figure is printed against its goal. Frame encoding and decoding need a browser and are not here.
import { performance } from "node:perf_hooks";
import { mixExportAudio } from "../../app/src/motion/audio/mixExportAudio";
import { FakeAudioBuffer } from "../../app/tests/motion/audio/fakeAudio";
import type { AudioClip, MotionDocument } from "../../app/src/motion/document";
import { mp4Box, mp4FullBox, projectionMetadataParts } from "../../app/src/motion/film/mp4Boxes";

function report(name: string, ms: number, goalMs: number) {
  console.log(`${name}: ${ms.toFixed(1)} ms (goal under ${goalMs} ms) ${ms < goalMs ? "ok" : "OVER"}`);
}

function u32(value: number) {
  const bytes = new Uint8Array(4);
  new DataView(bytes.buffer).setUint32(0, value);
  return bytes;
}

/** A film as the muxer lays it out: 150 MB of media, then an index of a video and an audio track
 * with sample tables of a two-minute film. */
function largeFilm(): Uint8Array {
  const ftyp = mp4Box("ftyp", new TextEncoder().encode("isom"));
  const media = 150_000_000;
  const table = (entries: number) => mp4FullBox("stsz", u32(0), u32(entries), new Uint8Array(entries * 4));
  const track = (entry: Uint8Array, samples: number) =>
    mp4Box(
      "trak",
      mp4Box("mdia", mp4Box("minf", mp4Box("stbl", mp4FullBox("stsd", u32(1), entry), table(samples)))),
    );
  const video = mp4Box("avc1", new Uint8Array(78), mp4Box("avcC", new Uint8Array(40)));
  const moov = mp4Box("moov", track(video, 3600), track(mp4Box("mp4a", new Uint8Array(28)), 5625));
  const film = new Uint8Array(ftyp.length + 8 + media + moov.length);
  film.set(ftyp, 0);
  new DataView(film.buffer).setUint32(ftyp.length, 8 + media);
  film.set(new TextEncoder().encode("mdat"), ftyp.length + 4);
  film.set(moov, ftyp.length + 8 + media);
  return film;
}

async function mixBench() {
  const source = new FakeAudioBuffer(2, 48000 * 125, 48000);
  source.channels.forEach((data) => data.forEach((_, i) => (data[i] = Math.sin(i / 50))));
  const context = {
    decodeAudioData: async () => source,
    createBuffer: (channels: number, length: number, rate: number) =>
      new FakeAudioBuffer(channels, length, rate),
  } as unknown as BaseAudioContext;
  const clips: AudioClip[] = Array.from({ length: 8 }, (_, i) => ({
    id: `clip-${i}`,
    name: `clip ${i}`,
    source: `sounds/track-${i % 2}.wav`,
    startFrame: 0,
    durationFrames: 3600,
    offsetSeconds: i % 4,
    gain: 0.5,
    muted: false,
    fadeInFrames: 30,
    fadeOutFrames: 30,
  }));
  const take: MotionDocument = {
    version: 1,
    fps: { numerator: 30, denominator: 1 },
    durationFrames: 3600,
    tracks: [],
    audio: clips,
  };
  let longest = 0;
  let last = performance.now();
  let watching = true;
  const watch = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (watching) setImmediate(watch);
  };
  setImmediate(watch);
  const start = performance.now();
  // The fake context decodes any bytes; the reader answers one byte.
  const read = async () => new Uint8Array(1);
  await mixExportAudio(take, 0, 3599, read, new AbortController().signal, () => context);
  const total = performance.now() - start;
  watching = false;
  report("mixExportAudio, 120 s, 8 clips", total, 1500);
  report("  longest task during the mix", longest, 50);
}

const film = largeFilm();
for (const [projection, stereo] of [
  ["flat", "left-right"],
  ["equirectangular-360", "mono"],
] as const) {
  const start = performance.now();
  const parts = projectionMetadataParts(film, projection, stereo);
  const added = parts.reduce((sum, part) => sum + part.length, 0) - film.length;
  const kind = stereo === "mono" ? "360°" : "stereo";
  report(`projection rewrite of a 150 MB MP4 (${kind}, +${added} bytes)`, performance.now() - start, 50);
}
await mixBench();
