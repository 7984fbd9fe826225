// The one headset talk session of the whole application, in a store the panels subscribe to.
import { useSyncExternalStore } from "react";
import { analytics } from "../../hosted/analytics";
import { voiceCredentials, voiceSettings } from "../../settings/voice";
import { headsetVoiceFetch } from "./headsetVoiceFetch";

export interface HeadsetTalkSession {
  id: string;
  /** The address the headset opens to take part. */
  url: string;
  projectId: string;
}

let active: HeadsetTalkSession | null = null;
const listeners = new Set<() => void>();

function store(next: HeadsetTalkSession | null): void {
  active = next;
  for (const listener of listeners) listener();
}

const sessionPath = (session: HeadsetTalkSession) =>
  `/projects/${encodeURIComponent(session.projectId)}/voice/headset/${encodeURIComponent(session.id)}`;

export const headsetVoiceSession = {
  current: (): HeadsetTalkSession | null => active,

  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },

  async start(projectId: string): Promise<HeadsetTalkSession> {
    const settings = voiceSettings.get();
    const body = {
      ...(await voiceCredentials(settings)),
      language: settings.language,
      voice: settings.voice,
    };
    const answer = await headsetVoiceFetch<{ id?: unknown; url?: unknown }>(
      `/projects/${encodeURIComponent(projectId)}/voice/headset`,
      { method: "POST", body: JSON.stringify(body) },
    );
    if (typeof answer?.id !== "string" || typeof answer.url !== "string")
      throw new Error("The agent's answer about the talk session could not be read.");
    // The new session exists first; only then does the old one end.
    if (active) headsetVoiceSession.stop();
    const session = { ...answer, id: answer.id, url: answer.url, projectId };
    store(session);
    analytics.capture({ name: "voice_used", kind: "headset" });
    return session;
  },

  /** Ends the session for the workspace at once; the agent is told, and its answer does not matter.
   * With a project, only that project's session ends: another project's talk goes on. */
  stop(projectId?: string): void {
    const ended = active;
    if (!ended || (projectId !== undefined && ended.projectId !== projectId)) return;
    store(null);
    headsetVoiceFetch(sessionPath(ended), { method: "DELETE" }).catch(() => undefined);
  },

  /** The session ended on the agent's side: nothing to tell it. */
  drop(session: HeadsetTalkSession): void {
    if (active === session) store(null);
  },

  path: sessionPath,
};

export function useHeadsetVoiceSession(projectId: string): HeadsetTalkSession | null {
  const session = useSyncExternalStore(headsetVoiceSession.subscribe, headsetVoiceSession.current);
  return session?.projectId === projectId ? session : null;
}
