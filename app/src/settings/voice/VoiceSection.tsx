// The "Voice" settings section: who turns speech into text, the ElevenLabs key, the language, the
// agent's voice with a sample, and whether answers are read aloud in a conversation.
import { useEffect, useRef, useState } from "react";
import { hostedSettings } from "../../hosted/hostedSettings";
import { useSession } from "../../hosted/useSession";
import { OpenButton } from "../../ui/ExternalLink";
import { secretStore } from "../../shell/secretStore";
import { elevenLabsKeyName } from "./credentials";
import { playAudio, type PlayingAudio } from "./playAudio";
import { useVoiceList } from "./useVoiceList";
import { speak, type VoiceRecord } from "./voiceCalls";
import { usesElevenLabs, useVoiceSettings, voiceLanguages, voiceSettings } from "./voiceSettings";
import { messageOf } from "../../ui/errorMessage";

const control = "rounded border border-neutral-700 bg-neutral-900 px-2 py-1 text-sm";
const button = `${control} disabled:opacity-40`;
const link = "text-sky-400 underline";
const note = "text-xs text-neutral-400";

export const sampleSentence = "This is how the agent will sound when it answers you.";
const elevenLabsKeyPage = "https://elevenlabs.io/app/settings/api-keys";

export const voiceLabel = (voice: VoiceRecord): string =>
  [voice.name, voice.accent, voice.gender]
    .filter((part) => typeof part === "string" && part !== "")
    .join(", ");

function firstEntry(loading: boolean, voices: VoiceRecord[] | undefined): string {
  if (loading) return "Loading voices…";
  if (voices && voices.length > 0) return `${voices[0].name} (first on the list)`;
  return "Not available yet";
}

/** One sample at a time; leaving the section pauses it, and drops one still being fetched. */
function useSample(setStatus: (text: string | null) => void) {
  const [playing, setPlaying] = useState(false);
  const sample = useRef<PlayingAudio | null>(null);
  const shown = useRef<AbortController | null>(null);
  useEffect(() => {
    const section = new AbortController();
    shown.current = section;
    return () => {
      section.abort();
      sample.current?.pause();
    };
  }, []);
  async function play() {
    const left = shown.current?.signal;
    setStatus(null);
    try {
      const audio = await speak(sampleSentence, left);
      if (left?.aborted) return;
      sample.current?.pause();
      const current = playAudio(audio);
      sample.current = current;
      setPlaying(true);
      await current.done;
      if (sample.current === current) setPlaying(false);
    } catch (error) {
      if (!left?.aborted) setStatus(messageOf(error));
    }
  }
  return { playing, play };
}

function KeyControls({
  keySaved,
  onChanged,
}: {
  keySaved: boolean;
  onChanged: (status: string | null) => void;
}) {
  const [key, setKey] = useState("");
  if (keySaved) {
    return (
      <div className="flex items-center gap-2 text-sm">
        <span>Your ElevenLabs key is saved.</span>
        <button
          type="button"
          className={button}
          onClick={() =>
            void secretStore.delete(elevenLabsKeyName).then(() => onChanged(null), reportTo(onChanged))
          }
        >
          Remove it
        </button>
      </div>
    );
  }
  const trimmed = key.trim();
  return (
    <div className="flex flex-wrap items-center gap-2 text-sm">
      <input
        type="password"
        autoComplete="off"
        placeholder="ElevenLabs API key"
        aria-label="ElevenLabs API key"
        className={control}
        value={key}
        onChange={(event) => setKey(event.target.value)}
      />
      <button
        type="button"
        className={button}
        disabled={trimmed === ""}
        onClick={() =>
          void secretStore.set(elevenLabsKeyName, trimmed).then(() => {
            setKey("");
            onChanged("Key saved in this computer's keychain.");
          }, reportTo(onChanged))
        }
      >
        Save key
      </button>
      <OpenButton className={link} address={elevenLabsKeyPage}>
        Get a key
      </OpenButton>
    </div>
  );
}

const reportTo = (onChanged: (status: string | null) => void) => (error: unknown) =>
  onChanged(messageOf(error));

export function VoiceSection() {
  const settings = useVoiceSettings();
  const session = useSession();
  const [keySaved, setKeySaved] = useState(false);
  const [status, setStatus] = useState<string | null>(null);
  const keyRead = useRef(0);

  const readKey = () => {
    const asked = ++keyRead.current;
    void secretStore.get(elevenLabsKeyName).then(
      (value) => asked === keyRead.current && setKeySaved(Boolean(value)),
      () => asked === keyRead.current && setKeySaved(false),
    );
  };
  useEffect(readKey, []);

  const elevenLabs = usesElevenLabs(settings);
  const signedIn = Boolean(session);
  const usable = elevenLabs ? keySaved : signedIn;
  const voices = useVoiceList(settings, keySaved, signedIn, usable);
  const known = voices.data && voices.data.length > 0 ? voices.data : undefined;
  const sample = useSample(setStatus);

  const choose = (provider: string) => {
    voiceSettings.set({ provider, voice: null });
    setStatus(null);
  };

  return (
    <section className="flex flex-col gap-4">
      <h2 className="text-lg font-semibold">Voice</h2>
      <p className="text-sm text-neutral-300">
        Speak a request with the microphone beside the prompt, or talk with the agent: it listens, sends what
        you say when you stop, and reads its answers aloud. ElevenLabs turns speech into text and text into
        speech; Quillmoor keeps no recording.{" "}
        <OpenButton className={link} address={`${hostedSettings.webApiBase}/docs/voice`}>
          How voice works
        </OpenButton>
      </p>

      <div role="radiogroup" aria-label="Who turns speech into text" className="flex flex-col gap-2 text-sm">
        <label className="flex gap-2">
          <input
            type="radio"
            name="voice-provider"
            checked={!elevenLabs}
            onChange={() => choose("quillmoor")}
          />
          <span>
            Quillmoor, on Credits
            <span className={`block ${note}`}>
              About ten minutes every day are free; beyond them, Credits by what the speech cost. Needs your
              Quillmoor account.
            </span>
          </span>
        </label>
        <label className="flex gap-2">
          <input
            type="radio"
            name="voice-provider"
            checked={elevenLabs}
            onChange={() => choose("elevenlabs")}
          />
          <span>
            ElevenLabs, with your own key
            <span className={`block ${note}`}>
              ElevenLabs bills your account. The key stays in this computer’s keychain.
            </span>
          </span>
        </label>
      </div>

      {!elevenLabs && !session && (
        <p className={note}>
          Sign in to your Quillmoor account under Quillmoor account to use voice on Credits.
        </p>
      )}
      {elevenLabs && (
        <KeyControls
          keySaved={keySaved}
          onChanged={(text) => {
            setStatus(text);
            readKey();
          }}
        />
      )}

      <label className="flex flex-col gap-1 text-sm">
        Language you speak
        <select
          className={control}
          value={settings.language ?? ""}
          onChange={(event) => voiceSettings.set({ language: event.target.value || null })}
        >
          {voiceLanguages.map(([code, label]) => (
            <option key={code} value={code}>
              {label}
            </option>
          ))}
        </select>
      </label>

      <label className="flex flex-col gap-1 text-sm">
        Voice of the agent
        <select
          className={control}
          disabled={!known}
          value={settings.voice ?? ""}
          onChange={(event) => voiceSettings.set({ voice: event.target.value || null })}
        >
          <option value="">{firstEntry(usable && voices.isPending, known)}</option>
          {known?.map((voice) => (
            <option key={voice.id} value={voice.id}>
              {voiceLabel(voice)}
            </option>
          ))}
        </select>
      </label>

      <div>
        <button
          type="button"
          className={button}
          disabled={!usable || sample.playing}
          onClick={() => void sample.play()}
        >
          {sample.playing ? "Playing" : "Hear it"}
        </button>
      </div>

      <label className="flex items-center gap-2 text-sm">
        <input
          type="checkbox"
          checked={settings.speakReplies}
          onChange={(event) => voiceSettings.set({ speakReplies: event.target.checked })}
        />
        Read the agent’s answers aloud when you talk with it
      </label>

      {voices.isError && <p className="text-sm text-rose-400">{messageOf(voices.error)}</p>}
      <p role="status" className="text-sm text-neutral-300">
        {status}
      </p>
    </section>
  );
}
