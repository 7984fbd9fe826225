// One dictated request: listen, stop, turn the take into text for the callback.
import { useCallback, useEffect, useRef, useState } from "react";
import { analytics } from "../../hosted/analytics";
import { VoiceError, voiceCredentials } from "./credentials";
import { microphoneErrorText, openMicrophone, type Microphone } from "./microphone";
import { startRecording, type Recording } from "./recorder";
import { transcribe } from "./voiceCalls";
import { messageOf } from "../../ui/errorMessage";

export type DictationState = "idle" | "listening" | "transcribing";

export interface Dictation {
  state: DictationState;
  error: string | null;
  level: number;
  start(): Promise<void>;
  stop(): Promise<void>;
  cancel(): void;
  clearError(): void;
}

export const shortestTakeMs = 400;
export const smallestTakeBytes = 1000;
export const nothingHeardText = "Nothing was heard. Try again a little closer to the microphone.";

interface Take {
  microphone: Microphone | null;
  recording: Recording | null;
  frame: number;
  startedAt: number;
}

export const failureText = (error: unknown): string =>
  error instanceof VoiceError ? error.message : microphoneErrorText(error);

export function useDictation(onText: (text: string) => void): Dictation {
  const [state, setState] = useState<DictationState>("idle");
  const [error, setError] = useState<string | null>(null);
  const [level, setLevel] = useState(0);
  const latest = useRef(onText);
  useEffect(() => {
    latest.current = onText;
  });
  const take = useRef<Take | null>(null);

  const release = useCallback((open: Take) => {
    cancelAnimationFrame(open.frame);
    open.microphone?.close();
    setLevel(0);
    if (take.current === open) take.current = null;
  }, []);

  const start = useCallback(async () => {
    if (take.current) return;
    const open: Take = { microphone: null, recording: null, frame: 0, startedAt: 0 };
    take.current = open;
    setError(null);
    try {
      await voiceCredentials();
      open.microphone = await openMicrophone();
      if (take.current !== open) {
        open.microphone.close();
        return;
      }
      open.recording = startRecording(open.microphone);
    } catch (failure) {
      release(open);
      setError(failureText(failure));
      setState("idle");
      return;
    }
    const microphone = open.microphone;
    const tick = () => {
      setLevel(microphone.level());
      open.frame = requestAnimationFrame(tick);
    };
    open.frame = requestAnimationFrame(tick);
    open.startedAt = Date.now();
    setState("listening");
  }, [release]);

  const stop = useCallback(async () => {
    const open = take.current;
    if (!open?.recording) return;
    const tooShort = Date.now() - open.startedAt < shortestTakeMs;
    let audio: Blob;
    try {
      audio = await open.recording.stop();
    } catch (failure) {
      release(open);
      setError(microphoneErrorText(failure));
      setState("idle");
      return;
    }
    release(open);
    if (tooShort || audio.size < smallestTakeBytes) {
      setState("idle");
      return;
    }
    setState("transcribing");
    try {
      const text = await transcribe(audio);
      if (text.trim() === "") {
        setError(nothingHeardText);
      } else {
        latest.current(text);
        analytics.capture({ name: "voice_used", kind: "dictation" });
      }
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setState("idle");
    }
  }, [release]);

  const cancel = useCallback(() => {
    const open = take.current;
    if (!open) return;
    open.recording?.cancel();
    release(open);
    setState("idle");
  }, [release]);

  const clearError = useCallback(() => setError(null), []);

  useEffect(
    () => () => {
      const open = take.current;
      if (!open) return;
      open.recording?.cancel();
      cancelAnimationFrame(open.frame);
      open.microphone?.close();
      take.current = null;
    },
    [],
  );

  return { state, error, level, start, stop, cancel, clearError };
}
