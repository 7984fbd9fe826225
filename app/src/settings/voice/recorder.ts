// One take of the microphone, gathered in quarter-second pieces and joined on stop.
import type { Microphone } from "./microphone";
import { bareType } from "./voiceCalls";

export interface Recording {
  /** The whole take; a recorder that already ended (microphone gone) gives what it has. */
  stop(): Promise<Blob>;
  cancel(): void;
}

const preferredTypes = ["audio/webm;codecs=opus", "audio/webm", "audio/mp4", "audio/ogg;codecs=opus"];

function chosenType(): string | undefined {
  const supported = globalThis.MediaRecorder?.isTypeSupported;
  if (typeof supported !== "function") return undefined;
  return preferredTypes.find((type) => MediaRecorder.isTypeSupported(type));
}

export function startRecording(microphone: Microphone): Recording {
  const type = chosenType();
  const recorder = new MediaRecorder(microphone.stream, type ? { mimeType: type } : undefined);
  const pieces: Blob[] = [];
  let ended = false;
  let failure: unknown;
  let settle: (() => void) | undefined;
  recorder.addEventListener("dataavailable", (event) => {
    if (event.data.size > 0) pieces.push(event.data);
  });
  recorder.addEventListener("stop", () => {
    ended = true;
    settle?.();
  });
  recorder.addEventListener("error", (event) => {
    failure = (event as Event & { error?: unknown }).error ?? new Error("The recording failed.");
    ended = true;
    settle?.();
  });
  recorder.start(250);

  const take = () => new Blob(pieces, { type: bareType(recorder.mimeType || type || "audio/webm") });
  return {
    stop() {
      return new Promise<Blob>((resolve, reject) => {
        settle = () => {
          settle = undefined;
          if (failure !== undefined) reject(failure);
          else resolve(take());
        };
        // A recorder that went inactive by itself still delivers its last piece and "stop".
        if (ended) settle();
        else if (recorder.state !== "inactive") recorder.stop();
      });
    },
    cancel() {
      settle = undefined;
      if (recorder.state !== "inactive") recorder.stop();
    },
  };
}
