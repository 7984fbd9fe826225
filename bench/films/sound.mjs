// The films benchmarks' sound file: five minutes of a stereo tone as a 192 kbit/s MP3 (about 7.2 MB),
// made with ffmpeg.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

/** The MP3's bytes; `title` goes into its tag, so that files of different titles differ in their bytes. */
export function fiveMinuteMp3(title = "Five minutes") {
  const folder = mkdtempSync(join(tmpdir(), "films-bench-"));
  const file = join(folder, "five-minutes.mp3");
  try {
    execFileSync("ffmpeg", [
      ...["-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=300"],
      ...["-ac", "2", "-b:a", "192k", "-metadata", `title=${title}`, file],
    ]);
    return readFileSync(file);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
