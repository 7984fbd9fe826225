// Audio of the voice stand-in: a take decoded to PCM by GStreamer, its level, and spoken answers
// made as WAV in memory.
import { execFile } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const pcmRate = 16_000;

export interface DecodedTake {
  seconds: number;
  /** Root mean square of the samples, 0 to 1. */
  level: number;
}

/** Below this level a take counts as silence. */
export const silenceLevel = 0.005;

function runDecoder(file: string): Promise<Buffer> {
  const pipeline = [
    "-q",
    "filesrc",
    `location=${file}`,
    "!",
    "decodebin",
    "!",
    "audioconvert",
    "!",
    "audioresample",
    "!",
    `audio/x-raw,format=S16LE,channels=1,rate=${pcmRate}`,
    "!",
    "fdsink",
    "fd=1",
  ];
  return new Promise((resolve, reject) => {
    execFile(
      "gst-launch-1.0",
      pipeline,
      { encoding: "buffer", maxBuffer: 256 * 1024 * 1024 },
      (error, stdout) => (error ? reject(error) : resolve(stdout)),
    );
  });
}

export function pcmLevel(pcm: Buffer): number {
  const samples = Math.floor(pcm.length / 2);
  if (samples === 0) return 0;
  let sum = 0;
  for (let i = 0; i < samples; i++) {
    const value = pcm.readInt16LE(i * 2) / 32768;
    sum += value * value;
  }
  return Math.sqrt(sum / samples);
}

/** Decodes a take; the file lives only in a private folder for the decoder and is removed at once. */
export async function decodeTake(audio: Uint8Array): Promise<DecodedTake> {
  const dir = await mkdtemp(join(tmpdir(), "voice-take-"));
  try {
    const file = join(dir, "take");
    await writeFile(file, audio, { mode: 0o600 });
    const pcm = await runDecoder(file);
    return { seconds: pcm.length / 2 / pcmRate, level: pcmLevel(pcm) };
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

/** Seconds of speech a text needs: about as long as a person takes to say it. */
export const spokenSeconds = (text: string): number => Math.min(30, Math.max(0.4, text.length * 0.06));

/** A soft tone as long as the text needs, as a 16-bit mono WAV. */
export function speechWav(text: string): Buffer {
  const samples = Math.round(spokenSeconds(text) * pcmRate);
  const wav = Buffer.alloc(44 + samples * 2);
  wav.write("RIFF", 0, "ascii");
  wav.writeUInt32LE(36 + samples * 2, 4);
  wav.write("WAVEfmt ", 8, "ascii");
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(pcmRate, 24);
  wav.writeUInt32LE(pcmRate * 2, 28);
  wav.writeUInt16LE(2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write("data", 36, "ascii");
  wav.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) {
    const fade = Math.min(1, i / 800, (samples - i) / 800);
    wav.writeInt16LE(Math.round(Math.sin((2 * Math.PI * 220 * i) / pcmRate) * 8000 * fade), 44 + i * 2);
  }
  return wav;
}
