// The voices of the provider the section shows, asked only while that provider can be used.
import { useQuery } from "../../ui/queries";
import { listVoices } from "./voiceCalls";
import type { VoiceSettings } from "./voiceSettings";

export const voiceKeys = {
  voices: (provider: string, keySaved: boolean, signedIn: boolean) =>
    ["voices", provider, keySaved, signedIn] as const,
};

export function useVoiceList(settings: VoiceSettings, keySaved: boolean, signedIn: boolean, usable: boolean) {
  return useQuery({
    queryKey: voiceKeys.voices(settings.provider, keySaved, signedIn),
    queryFn: () => listVoices(settings),
    enabled: usable,
    staleTime: 600_000,
    retry: false,
  });
}
