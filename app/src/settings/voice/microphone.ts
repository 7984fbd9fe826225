// The microphone: whether the page may capture at all, opening it with a level meter, and the
// texts of its failures.

export interface Microphone {
  stream: MediaStream;
  /** 0 to 1, read afresh on each call. */
  level(): number;
  close(): void;
}

/** Whether the page can capture audio at all: a microphone request and a media recorder exist. */
export function microphoneAvailable(): boolean {
  return (
    typeof navigator !== "undefined" &&
    typeof navigator.mediaDevices?.getUserMedia === "function" &&
    typeof globalThis.MediaRecorder === "function"
  );
}

/** The smaller of 1 and four times the root mean square of the samples. */
export function levelOf(samples: Float32Array): number {
  if (samples.length === 0) return 0;
  let sum = 0;
  for (const sample of samples) sum += sample * sample;
  return Math.min(1, 4 * Math.sqrt(sum / samples.length));
}

export async function openMicrophone(): Promise<Microphone> {
  const stream = await navigator.mediaDevices.getUserMedia({
    audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true },
  });
  let context: AudioContext;
  try {
    context = new AudioContext();
  } catch (error) {
    for (const track of stream.getTracks()) track.stop();
    throw error;
  }
  const analyser = context.createAnalyser();
  analyser.fftSize = 1024;
  context.createMediaStreamSource(stream).connect(analyser);
  // A context made outside a user gesture (talk started from the preview) starts suspended and
  // would read silence for ever.
  if (context.state === "suspended") void context.resume().catch(() => {});
  const samples = new Float32Array(analyser.fftSize);
  return {
    stream,
    level() {
      analyser.getFloatTimeDomainData(samples);
      return levelOf(samples);
    },
    close() {
      for (const track of stream.getTracks()) track.stop();
      void context.close().catch(() => {});
    },
  };
}

const errorTexts = new Map([
  [
    "NotAllowedError",
    "Quillmoor may not use the microphone. Allow it in your system's privacy settings, then try again.",
  ],
  [
    "SecurityError",
    "Quillmoor may not use the microphone. Allow it in your system's privacy settings, then try again.",
  ],
  ["NotFoundError", "No microphone was found."],
  ["OverconstrainedError", "No microphone was found."],
  ["NotReadableError", "The microphone is in use by another app."],
]);

export function microphoneErrorText(error: unknown): string {
  if (error instanceof Error || (typeof error === "object" && error !== null && "name" in error)) {
    const { name, message } = error as { name?: unknown; message?: unknown };
    const known = typeof name === "string" ? errorTexts.get(name) : undefined;
    if (known) return known;
    if (typeof message === "string") return message;
  }
  return String(error);
}
