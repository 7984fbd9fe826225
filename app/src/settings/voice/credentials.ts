// What every voice call carries: the ElevenLabs key from the vault or the hosted session's token.
import { secretStore } from "../../shell/secretStore";
import { currentSession } from "../hosted/hostedAccount";
import { usesElevenLabs, voiceSettings, type VoiceSettings } from "./voiceSettings";

/** Missing voice setup, told apart from a failed call. */
export class VoiceError extends Error {
  override name = "VoiceError";
}

export const elevenLabsKeyName = "voice.elevenlabs";

export type VoiceCredentials = { key: string } | { accessToken: string };

export async function voiceCredentials(
  settings: VoiceSettings = voiceSettings.get(),
): Promise<VoiceCredentials> {
  if (usesElevenLabs(settings)) {
    const key = await secretStore.get(elevenLabsKeyName);
    if (!key) throw new VoiceError("Add your ElevenLabs key under Settings, Voice.");
    return { key };
  }
  const session = await currentSession();
  if (!session) {
    throw new VoiceError(
      "Sign in to your Quillmoor account to use voice, or add your own ElevenLabs key under Settings, Voice.",
    );
  }
  return { accessToken: session.access_token };
}
