// Decoded project audio shared while it is in use, so that the same file (by its bytes, at the same
// rate) is decoded once: "Add at playhead" decodes a file for its length, and the panel's playback and
// waveform take over that decode instead of decoding the file again.
import { decodeAudioBytes, readAudio, type AudioReader } from "./decodeProjectAudio";

/** A decoded buffer kept for its holder until `release`. */
export interface HeldAudio {
  buffer: AudioBuffer;
  release: () => void;
}

interface Entry {
  buffer: AudioBuffer;
  users: number;
  idleTimer?: ReturnType<typeof setTimeout>;
}

/** How long a buffer nobody holds stays for a next holder (the panel picking up an added clip). */
export const idleAudioMs = 15000;

async function bytesIdentity(bytes: ArrayBuffer): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  return `${bytes.byteLength}:${Array.from(digest, (byte) => byte.toString(16).padStart(2, "0")).join("")}`;
}

export class DecodedAudioCache {
  private readonly entries = new Map<string, Entry>();

  constructor(private readonly idleMs = idleAudioMs) {}

  /**
   * Reads the file and answers its decoded buffer, decoding it only when no held or recently
   * released buffer has the same bytes at the context's rate. The file is read every time, so a
   * file changed in the project is decoded again.
   */
  async decode(context: BaseAudioContext, path: string, read: AudioReader): Promise<HeldAudio> {
    const bytes = await readAudio(path, read);
    const key = `${context.sampleRate}/${await bytesIdentity(bytes)}`;
    let entry = this.entries.get(key);
    if (entry === undefined) {
      const buffer = await decodeAudioBytes(context, path, bytes);
      // A concurrent decode of the same bytes may have finished first; share the one kept.
      entry = this.entries.get(key) ?? { buffer, users: 0 };
      this.entries.set(key, entry);
    }
    clearTimeout(entry.idleTimer);
    entry.idleTimer = undefined;
    entry.users += 1;
    const held = entry;
    let released = false;
    return {
      buffer: held.buffer,
      release: () => {
        if (released) return;
        released = true;
        held.users -= 1;
        if (held.users > 0 || this.entries.get(key) !== held) return;
        held.idleTimer = setTimeout(() => this.entries.delete(key), this.idleMs);
      },
    };
  }

  /** Forgets every buffer nobody holds (the panel is gone); held ones go when released. */
  dropIdle(): void {
    for (const [key, entry] of this.entries) {
      if (entry.users > 0) continue;
      clearTimeout(entry.idleTimer);
      this.entries.delete(key);
    }
  }
}
