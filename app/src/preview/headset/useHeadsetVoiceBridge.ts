// The workspace's side of a headset talk: every 400 ms after the last exchange ended, hand the agent
// the lines to say for new run events and take what the headset heard.
import { useEffect, useRef } from "react";
import type { RunEventEnvelope } from "../../agent/runs";
import { eventKey, newSpokenLines } from "../../runs/talk";
import { voiceSettings } from "../../settings/voice";
import { headsetVoiceFetch } from "./headsetVoiceFetch";
import { headsetVoiceSession, useHeadsetVoiceSession, type HeadsetTalkSession } from "./headsetVoiceSession";

export const headsetPollMs = 400;

interface Exchange {
  session: HeadsetTalkSession;
  seen: Set<string>;
  queue: string[];
}

function heardTexts(answer: unknown): string[] {
  const heard = (answer as { heard?: unknown } | undefined)?.heard;
  return Array.isArray(heard) ? heard.filter((text): text is string => typeof text === "string") : [];
}

export function useHeadsetVoiceBridge(
  projectId: string,
  runEvents: readonly RunEventEnvelope[],
  onHeard: (text: string) => Promise<unknown> | unknown,
): HeadsetTalkSession | null {
  const session = useHeadsetVoiceSession(projectId);
  const latest = useRef({ runEvents, onHeard });
  const exchange = useRef<Exchange | null>(null);
  useEffect(() => {
    latest.current = { runEvents, onHeard };
  });

  useEffect(() => {
    if (!session) return;
    // Nothing said before the session started is ever spoken.
    const state: Exchange = { session, seen: new Set(latest.current.runEvents.map(eventKey)), queue: [] };
    exchange.current = state;
    let ended = false;
    let timer: ReturnType<typeof setTimeout> | undefined;

    async function poll() {
      const say = state.queue.splice(0);
      let heard: string[];
      try {
        const answer = await headsetVoiceFetch(headsetVoiceSession.path(session!), {
          method: "PUT",
          body: JSON.stringify({ say }),
        });
        heard = heardTexts(answer);
      } catch {
        // The agent let the session go: it is over here too, with nothing to tell it.
        if (!ended) headsetVoiceSession.drop(session!);
        return;
      }
      for (const text of heard) {
        if (ended) return;
        try {
          await latest.current.onHeard(text);
        } catch {
          // A prompt that could not go out is not the headset's failure.
        }
      }
      if (!ended) timer = setTimeout(() => void poll(), headsetPollMs);
    }
    void poll();
    return () => {
      ended = true;
      clearTimeout(timer);
      if (exchange.current === state) exchange.current = null;
    };
  }, [session]);

  useEffect(() => {
    const state = exchange.current;
    if (!state) return;
    state.queue.push(...newSpokenLines(runEvents, state.seen, voiceSettings.get().speakReplies));
  }, [runEvents, session]);

  return session;
}
