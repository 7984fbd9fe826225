// The voice settings record in local storage, and a hook that follows its changes.
import { useEffect, useState } from "react";
import { readLocal, writeLocal } from "../store/localSetting";

export interface VoiceSettings {
  /** "elevenlabs" uses the user's own key; every other value means the hosted service. */
  provider: string;
  voice: string | null;
  language: string | null;
  speakReplies: boolean;
}

const storageKey = "quillmoor.voice";
export const voiceSettingsEvent = "quillmoor-voice";

const defaults: VoiceSettings = { provider: "quillmoor", voice: null, language: null, speakReplies: true };

function stored(): Partial<VoiceSettings> {
  try {
    const value: unknown = JSON.parse(readLocal(storageKey) ?? "null");
    return typeof value === "object" && value !== null && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

export const voiceSettings = {
  get: (): VoiceSettings => ({ ...defaults, ...stored() }),
  set(patch: Partial<VoiceSettings>): VoiceSettings {
    const next = { ...voiceSettings.get(), ...patch };
    writeLocal(storageKey, JSON.stringify(next));
    window.dispatchEvent(new Event(voiceSettingsEvent));
    return next;
  },
};

export const usesElevenLabs = (settings: VoiceSettings): boolean => settings.provider === "elevenlabs";

export function useVoiceSettings(): VoiceSettings {
  const [settings, setSettings] = useState(voiceSettings.get);
  useEffect(() => {
    const reread = () => setSettings(voiceSettings.get());
    reread();
    window.addEventListener(voiceSettingsEvent, reread);
    return () => window.removeEventListener(voiceSettingsEvent, reread);
  }, []);
  return settings;
}

/** The choices of the language the user speaks; the empty code stands for "detect it". */
export const voiceLanguages: readonly (readonly [code: string, label: string])[] = [
  ["", "Detect it"],
  ["en", "English"],
  ["cs", "Czech"],
  ["sk", "Slovak"],
  ["de", "German"],
  ["fr", "French"],
  ["es", "Spanish"],
  ["it", "Italian"],
  ["pl", "Polish"],
  ["pt", "Portuguese"],
  ["nl", "Dutch"],
  ["uk", "Ukrainian"],
  ["ja", "Japanese"],
  ["ko", "Korean"],
  ["zh", "Chinese"],
];
