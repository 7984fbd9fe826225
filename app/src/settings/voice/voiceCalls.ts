// The three voice calls to the agent, which reaches the voice service on the page's behalf.
import { agentConnection, agentUrl } from "../../agent";
import { voiceCredentials } from "./credentials";
import { voiceSettings, type VoiceSettings } from "./voiceSettings";

export interface VoiceRecord {
  id: string;
  name: string;
  accent?: string;
  gender?: string;
}

const extensions = new Map([
  ["audio/webm", "webm"],
  ["audio/mp4", "m4a"],
  ["audio/ogg", "ogg"],
  ["audio/wav", "wav"],
  ["audio/mpeg", "mp3"],
]);

/** A media type without its parameters. */
export const bareType = (type: string): string => type.split(";")[0].trim();

export const audioExtension = (type: string): string => extensions.get(bareType(type)) ?? "webm";

/** The `error` text of a failed answer, else the fallback the status gives. */
export async function answerErrorText(
  response: Response,
  fallback = (status: number) => `Voice did not answer (${status}).`,
): Promise<string> {
  try {
    const body: unknown = await response.json();
    const error = (body as { error?: unknown } | null)?.error;
    if (typeof error === "string" && error !== "") return error;
  } catch {
    // Not JSON: the status says it.
  }
  return fallback(response.status);
}

/** A request to the agent with its token; the caller's headers win, and no content type is added. */
export async function voiceFetch(path: string, init: RequestInit = {}): Promise<Response> {
  const info = await agentConnection();
  const headers = new Headers({ authorization: `Bearer ${info.token}` });
  new Headers(init.headers).forEach((value, name) => headers.set(name, value));
  const response = await fetch(agentUrl(info, path), { ...init, headers });
  if (!response.ok) throw new Error(await answerErrorText(response));
  return response;
}

const jsonPost = (body: unknown, signal?: AbortSignal): RequestInit => ({
  method: "POST",
  headers: { "content-type": "application/json" },
  body: JSON.stringify(body),
  signal,
});

export async function transcribe(audio: Blob): Promise<string> {
  const settings = voiceSettings.get();
  const form = new FormData();
  form.append("audio", audio, `speech.${audioExtension(audio.type)}`);
  for (const [name, value] of Object.entries(await voiceCredentials(settings))) form.append(name, value);
  if (settings.language) form.append("language", settings.language);
  const answer = (await (await voiceFetch("/voice/transcribe", { method: "POST", body: form })).json()) as {
    text?: unknown;
  };
  return typeof answer.text === "string" ? answer.text : "";
}

export async function speak(text: string, signal?: AbortSignal): Promise<Blob> {
  const settings = voiceSettings.get();
  const body = { text, voice: settings.voice, ...(await voiceCredentials(settings)) };
  return (await voiceFetch("/voice/speak", jsonPost(body, signal))).blob();
}

export async function listVoices(settings: VoiceSettings = voiceSettings.get()): Promise<VoiceRecord[]> {
  const answer = (await (
    await voiceFetch("/voice/voices", jsonPost(await voiceCredentials(settings)))
  ).json()) as {
    voices?: unknown;
  };
  return Array.isArray(answer.voices) ? answer.voices.filter(isVoice) : [];
}

function isVoice(value: unknown): value is VoiceRecord {
  const voice = value as Partial<VoiceRecord> | null;
  return typeof voice?.id === "string" && typeof voice.name === "string";
}
