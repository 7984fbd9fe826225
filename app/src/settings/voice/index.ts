export { VoiceError, voiceCredentials, elevenLabsKeyName, type VoiceCredentials } from "./credentials";
export { microphoneAvailable, microphoneErrorText, openMicrophone, type Microphone } from "./microphone";
export { startRecording, type Recording } from "./recorder";
export { useDictation, type Dictation, type DictationState } from "./useDictation";
export { answerErrorText, listVoices, speak, transcribe, voiceFetch, type VoiceRecord } from "./voiceCalls";
export { useVoiceSettings, voiceLanguages, voiceSettings, type VoiceSettings } from "./voiceSettings";
export { VoiceSection } from "./VoiceSection";

/** Whether the web view can capture and record audio. */
export { microphoneAvailable as voiceSupported } from "./microphone";
export { playAudio, type PlayingAudio } from "./playAudio";
export { failureText } from "./useDictation";
