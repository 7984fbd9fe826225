// Recorded takes for the voice tests, made at test time: spoken by espeak-ng, shaped by sox and
// encoded by GStreamer as the web views record them.
import { execFile } from "node:child_process";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

const encoders = {
  webm: ["audioconvert", "!", "audioresample", "!", "opusenc", "!", "webmmux"],
  m4a: ["audioconvert", "!", "avenc_aac", "!", "mp4mux"],
} as const;

/** A WAV of the text spoken, or of `seconds` of silence when the text is null. */
export async function spokenWav(
  dir: string,
  name: string,
  text: string | null,
  seconds = 1,
): Promise<string> {
  const wav = join(dir, `${name}.wav`);
  if (text === null)
    await run("sox", ["-n", "-r", "22050", "-c", "1", "-b", "16", wav, "trim", "0", String(seconds)]);
  else await run("espeak-ng", ["-w", wav, text]);
  return wav;
}

/** Seconds of audio in a WAV file. */
export async function wavSeconds(wav: string): Promise<number> {
  return Number((await run("soxi", ["-D", wav])).stdout.trim());
}

/** The WAV encoded as a recorder would upload it. */
export async function encodedTake(wav: string, kind: keyof typeof encoders): Promise<Buffer> {
  const out = wav.replace(/\.wav$/, `.${kind}`);
  await run("gst-launch-1.0", [
    "-q",
    "filesrc",
    `location=${wav}`,
    "!",
    "wavparse",
    "!",
    ...encoders[kind],
    "!",
    "filesink",
    `location=${out}`,
  ]);
  return readFile(out);
}
