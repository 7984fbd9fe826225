// Audio for the browser's fake microphone, made at test time: espeak-ng speaks, sox joins the
// pieces with the silences between them.
import { execFile } from "node:child_process";
import { mkdtemp } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);
const rate = "48000";

/** Joins spoken texts and silences (numbers, in seconds) into one mono WAV in `dir`. */
export async function audioScene(dir, name, parts) {
  const pieces = [];
  for (const [index, part] of parts.entries()) {
    const piece = join(dir, `${name}-${index}.wav`);
    if (typeof part === "number") {
      await run("sox", ["-n", "-r", rate, "-c", "1", "-b", "16", piece, "trim", "0", String(part)]);
    } else {
      const spoken = join(dir, `${name}-${index}-raw.wav`);
      await run("espeak-ng", ["-w", spoken, part]);
      await run("sox", [spoken, "-r", rate, "-c", "1", "-b", "16", piece, "gain", "-n", "-3"]);
    }
    pieces.push(piece);
  }
  const scene = join(dir, `${name}.wav`);
  await run("sox", [...pieces, scene]);
  return scene;
}

export const sceneDir = () => mkdtemp(join(tmpdir(), "quillmoor-e2e-voice-"));

/** Chromium's fake microphone playing `wav` once, with no permission prompt. */
export const fakeMicrophone = (wav) => [
  "--use-fake-ui-for-media-stream",
  "--use-fake-device-for-media-stream",
  `--use-file-for-fake-audio-capture=${wav}%noloop`,
  "--autoplay-policy=no-user-gesture-required",
];
