// Hands-free talk with the agent: the microphone stays open, each finished utterance is sent, and
// new answers are read aloud; speaking over an answer interrupts it.
import { useCallback, useEffect, useRef, useState } from "react";
import type { RunEventEnvelope } from "../../agent/runs";
import { analytics } from "../../hosted/analytics";
import {
  failureText,
  openMicrophone,
  startRecording,
  transcribe,
  VoiceError,
  voiceCredentials,
  voiceSettings,
  type Microphone,
  type Recording,
} from "../../settings/voice";
import { SpeechQueue } from "./speechQueue";
import { speechText } from "./speechText";
import { eventKey, newSpokenLines } from "./spokenLine";
import { quietVad, talkTiming, vadStep, type VadState } from "./vad";
import { messageOf } from "../../ui/errorMessage";

export type TalkState = "off" | "listening" | "hearing" | "sending" | "speaking";

export interface TalkConversation {
  state: TalkState;
  level: number;
  error: string | null;
  heard: string | null;
  toggle(): void;
  stop(): void;
  clearError(): void;
}

export const tickMs = 50;

interface TalkSession {
  microphone: Microphone;
  queue: SpeechQueue;
  recording: Recording;
  recordingStartedAt: number;
  lastTick: number;
  vad: VadState;
  inFlight: number;
  seen: Set<string>;
  timer: ReturnType<typeof setInterval> | undefined;
}

/** At least two letters or digits, of any script. */
const worthSending = (text: string): boolean => (text.match(/[\p{L}\p{N}]/gu)?.length ?? 0) >= 2;

export function useTalkMode(
  events: RunEventEnvelope[],
  send: (text: string) => Promise<unknown>,
): TalkConversation {
  const [state, setState] = useState<TalkState>("off");
  const [level, setLevel] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [heard, setHeard] = useState<string | null>(null);
  const session = useRef<TalkSession | null>(null);
  const starting = useRef(false);
  const mounted = useRef(false);
  const latestSend = useRef(send);
  const latestEvents = useRef(events);
  useEffect(() => {
    latestSend.current = send;
    latestEvents.current = events;
  });

  const refresh = useCallback((talk: TalkSession) => {
    if (session.current !== talk) return;
    if (talk.vad.speaking) setState("hearing");
    else if (talk.inFlight > 0) setState("sending");
    else if (talk.queue.playing) setState("speaking");
    else setState("listening");
  }, []);

  const utterance = useCallback(
    async (talk: TalkSession, recording: Recording) => {
      talk.inFlight += 1;
      refresh(talk);
      try {
        const text = (await transcribe(await recording.stop())).trim();
        if (worthSending(text)) {
          setHeard(text);
          await latestSend.current(text);
        }
      } catch (failure) {
        const message = messageOf(failure);
        setError(message);
        if (
          session.current === talk &&
          voiceSettings.get().speakReplies &&
          !(failure instanceof VoiceError)
        ) {
          talk.queue.say(speechText(`That did not go through. ${message}`, 200));
        }
      } finally {
        talk.inFlight -= 1;
        refresh(talk);
      }
    },
    [refresh],
  );

  const tick = useCallback(
    (talk: TalkSession) => {
      const now = Date.now();
      const current = talk.microphone.level();
      setLevel(current);
      const step = vadStep(talk.vad, current, now - talk.lastTick, talk.queue.playing);
      talk.lastTick = now;
      const { started, ended, ...vad } = step;
      talk.vad = vad;
      const tooLong = vad.speaking && now - talk.recordingStartedAt > talkTiming.longest;
      if (started) {
        if (talk.queue.playing) talk.queue.stop();
        setError(null);
        refresh(talk);
      } else if (ended || tooLong) {
        const finished = talk.recording;
        talk.recording = startRecording(talk.microphone);
        talk.recordingStartedAt = now;
        talk.vad = { ...vad, speaking: false };
        void utterance(talk, finished);
        refresh(talk);
      } else if (
        !vad.speaking &&
        now - talk.recordingStartedAt > talkTiming.quietRestart &&
        vad.below > talkTiming.quietRestart / 2
      ) {
        talk.recording.cancel();
        talk.recording = startRecording(talk.microphone);
        talk.recordingStartedAt = now;
      }
    },
    [refresh, utterance],
  );

  const stop = useCallback(() => {
    const talk = session.current;
    if (!talk) return;
    session.current = null;
    clearInterval(talk.timer);
    talk.queue.stop();
    talk.recording.cancel();
    talk.microphone.close();
    setState("off");
    setLevel(0);
  }, []);

  const start = useCallback(async () => {
    if (starting.current || session.current) return;
    starting.current = true;
    setError(null);
    setHeard(null);
    let microphone: Microphone | undefined;
    let recording: Recording;
    try {
      await voiceCredentials();
      microphone = await openMicrophone();
      recording = startRecording(microphone);
    } catch (failure) {
      microphone?.close();
      setError(failureText(failure));
      return;
    } finally {
      starting.current = false;
    }
    if (!mounted.current) {
      recording.cancel();
      microphone.close();
      return;
    }
    const now = Date.now();
    const talk: TalkSession = {
      microphone,
      queue: new SpeechQueue(
        () => refresh(talk),
        (message) => setError(message),
      ),
      recording,
      recordingStartedAt: now,
      lastTick: now,
      vad: quietVad(),
      inFlight: 0,
      seen: new Set(latestEvents.current.map(eventKey)),
      timer: undefined,
    };
    session.current = talk;
    talk.timer = setInterval(() => tick(talk), tickMs);
    setState("listening");
    analytics.capture({ name: "voice_used", kind: "conversation" });
  }, [refresh, tick]);

  const toggle = useCallback(() => {
    if (session.current) stop();
    else void start();
  }, [start, stop]);

  const clearError = useCallback(() => setError(null), []);

  useEffect(() => {
    const talk = session.current;
    if (!talk) return;
    for (const line of newSpokenLines(events, talk.seen, voiceSettings.get().speakReplies))
      talk.queue.say(line);
  }, [events]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      stop();
    };
  }, [stop]);

  return { state, level, error, heard, toggle, stop, clearError };
}

/** The panel's side of the window events: the preview toggles talk mode and follows its state. */
export function useTalkWindowEvents(conversation: TalkConversation): void {
  const toggle = useRef(conversation.toggle);
  useEffect(() => {
    toggle.current = conversation.toggle;
  });
  useEffect(() => {
    const onToggle = () => toggle.current();
    window.addEventListener("quillmoor-voice-toggle", onToggle);
    return () => window.removeEventListener("quillmoor-voice-toggle", onToggle);
  }, []);
  useEffect(() => {
    window.dispatchEvent(new CustomEvent("quillmoor-voice-state", { detail: conversation.state }));
  }, [conversation.state]);
}
