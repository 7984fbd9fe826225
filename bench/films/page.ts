// The page side of the films browser benchmark: a film encoded from preview frames, and a sound
// file decoded to its waveform, each timed in the page.
import { decodeProjectAudio } from "../../app/src/motion/audio/decodeProjectAudio";
import { waveformPeaks } from "../../app/src/motion/audio/waveformPeaks";
import type { MotionDocument } from "../../app/src/motion/document";
import { encodeFilm } from "../../app/src/motion/film/encodeFilm";

interface Encoded {
  ms: number;
  bytes: number;
  frames: number;
  heapBytes?: number;
}

async function encode(
  seconds: number,
  width: number,
  height: number,
): Promise<Encoded> {
  const frames = seconds * 30;
  const take: MotionDocument = {
    version: 1,
    fps: { numerator: 30, denominator: 1 },
    durationFrames: frames,
    tracks: [],
  };
  const preview = document.querySelector("iframe") as HTMLIFrameElement;
  const start = performance.now();
  const film = await encodeFilm({
    document: take,
    range: { start: 0, end: frames - 1, width, height, container: "mp4" },
    preview,
    signal: new AbortController().signal,
    audio: async () => undefined,
    onProgress: () => {},
  });
  const ms = performance.now() - start;
  const memory = (performance as { memory?: { usedJSHeapSize: number } })
    .memory;
  return { ms, bytes: film.size, frames, heapBytes: memory?.usedJSHeapSize };
}

async function waveform(url: string): Promise<{ ms: number; seconds: number }> {
  const context = new AudioContext();
  const start = performance.now();
  const buffer = await decodeProjectAudio(context, url, (path) =>
    fetch(path)
      .then((r) => r.arrayBuffer())
      .then((bytes) => new Uint8Array(bytes)),
  );
  waveformPeaks(buffer);
  const ms = performance.now() - start;
  await context.close();
  return { ms, seconds: buffer.duration };
}

Object.assign(window, { filmBench: { encode, waveform } });
