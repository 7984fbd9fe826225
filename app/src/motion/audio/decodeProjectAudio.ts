// Reading one project audio file within its byte budget and decoding it at a context's rate.
import { previewBudgetMessage } from "../../agent/errors";
import { audioFileBudget, decodedAudioBudget, decodedBytes, fileTooLargeMessage } from "./limits";

/**
 * Reads a project file into one buffer (`api.assets.rawBytes`); given the budget, refuses a larger
 * file without reading it whole.
 */
export type AudioReader = (path: string, maxBytes: number) => Promise<Uint8Array>;

/** The file's bytes, refused when empty or over the 32 MB budget. */
export async function readAudio(path: string, read: AudioReader): Promise<ArrayBuffer> {
  let file: Uint8Array;
  try {
    file = await read(path, audioFileBudget);
  } catch (error) {
    if (error instanceof Error && error.message === previewBudgetMessage) {
      throw new Error(fileTooLargeMessage, { cause: error });
    }
    throw error;
  }
  if (file.byteLength === 0 || file.byteLength > audioFileBudget) throw new Error(fileTooLargeMessage);
  // Decoding takes the buffer over, so it must hold these bytes alone.
  const whole = file.byteOffset === 0 && file.byteLength === file.buffer.byteLength;
  return whole ? (file.buffer as ArrayBuffer) : file.slice().buffer;
}

export async function decodeProjectAudio(
  context: BaseAudioContext,
  path: string,
  read: AudioReader,
): Promise<AudioBuffer> {
  return decodeAudioBytes(context, path, await readAudio(path, read));
}

/** Decodes bytes read by `readAudio` (which it takes over) within the decoded-size budget. */
export async function decodeAudioBytes(
  context: BaseAudioContext,
  path: string,
  bytes: ArrayBuffer,
): Promise<AudioBuffer> {
  let buffer: AudioBuffer;
  try {
    buffer = await context.decodeAudioData(bytes);
  } catch (error) {
    throw new Error(`Cannot decode ${path}. Try a WAV or MP3 file.`, { cause: error });
  }
  if (decodedBytes(buffer) > decodedAudioBudget) {
    throw new Error("This audio file is too long to preview. Trim it before adding it.");
  }
  return buffer;
}
