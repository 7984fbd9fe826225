// The memory limits of reading and decoding project audio.

/** The largest audio file read; larger files are refused before they are read whole. */
export const audioFileBudget = 33554432;
/** Decoded samples × channels × 4 bytes, for one file and for all sources of a take or a mix. */
export const decodedAudioBudget = 134217728;

export const fileTooLargeMessage = "Choose an audio file smaller than 32 MB.";
export const totalTooLargeMessage =
  "Audio exceeds the 128 MB decoded memory limit. Use shorter source files.";

export function decodedBytes(buffer: AudioBuffer): number {
  return buffer.length * buffer.numberOfChannels * 4;
}

/** Sums decoded sizes against the shared budget. */
export function decodedTally() {
  let total = 0;
  return (buffer: AudioBuffer) => {
    total += decodedBytes(buffer);
    if (total > decodedAudioBudget) throw new Error(totalTooLargeMessage);
  };
}

export function extendsPastMessage(name: string): string {
  return `${name} extends past the audio file. Shorten the clip or its source offset.`;
}

/** Two samples of slack at the end of the file. */
export function pastSourceEnd(buffer: AudioBuffer, sourceSeconds: number): boolean {
  return sourceSeconds > buffer.duration + 2 / buffer.sampleRate;
}
