// Media for the films suite: a sound file to place, and what ffprobe reads from a saved film.
import { Buffer } from "node:buffer";
import { execFile } from "node:child_process";
import { promisify } from "node:util";

/** Where the suites put the tone in a project, and a clip playing its first two seconds from frame 0. */
export const TONE = "public/sound/tone.wav";
export const toneClip = {
  id: "audio-tone",
  name: "tone.wav",
  source: TONE,
  startFrame: 0,
  durationFrames: 60,
  offsetSeconds: 0,
  gain: 1,
  muted: false,
  fadeInFrames: 0,
  fadeOutFrames: 0,
};

/** A 16-bit stereo WAV: a 440 Hz tone at half scale for `seconds`. */
export function toneWav(seconds, sampleRate = 48000) {
  const frames = Math.round(seconds * sampleRate);
  const data = Buffer.alloc(frames * 4);
  for (let i = 0; i < frames; i += 1) {
    const value = Math.round(Math.sin((2 * Math.PI * 440 * i) / sampleRate) * 16383);
    data.writeInt16LE(value, i * 4);
    data.writeInt16LE(value, i * 4 + 2);
  }
  const header = Buffer.alloc(44);
  header.write("RIFF", 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write("WAVEfmt ", 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(2, 22);
  header.writeUInt32LE(sampleRate, 24);
  header.writeUInt32LE(sampleRate * 4, 28);
  header.writeUInt16LE(4, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

/** ffprobe's reading of a film: its container, and each stream with its frames counted. */
export async function probe(path) {
  const { stdout } = await promisify(execFile)("ffprobe", [
    "-v",
    "error",
    "-count_frames",
    "-show_format",
    "-show_streams",
    "-of",
    "json",
    path,
  ]);
  const { format, streams } = JSON.parse(stdout);
  const byType = (type) => streams.find((stream) => stream.codec_type === type);
  return { format, streams, video: byType("video"), audio: byType("audio") };
}

/** The side data types of a stream, with the fields that name the layout. */
export const sideData = (stream) =>
  (stream.side_data_list ?? []).map(({ side_data_type, type, projection }) => ({
    side_data_type,
    ...(type === undefined ? {} : { type }),
    ...(projection === undefined ? {} : { projection }),
  }));

/** Frame `index` (from 0) of a film as a PNG, as ffmpeg decodes it. */
export async function filmFrame(path, index) {
  const { stdout } = await promisify(execFile)(
    "ffmpeg",
    [
      "-v",
      "error",
      "-i",
      path,
      "-vf",
      `select=eq(n\\,${index})`,
      "-frames:v",
      "1",
      "-f",
      "image2pipe",
      "-c:v",
      "png",
      "-",
    ],
    { encoding: "buffer", maxBuffer: 64 * 1024 * 1024 },
  );
  return stdout;
}
