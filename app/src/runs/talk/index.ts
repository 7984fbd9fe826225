export { DictationButton } from "./DictationButton";
export { ReadAloudButton } from "./ReadAloudButton";
export { SpeechQueue } from "./speechQueue";
export { chunkSpeech, fileLabel, speechText } from "./speechText";
export { eventKey, newSpokenLines, spokenLine } from "./spokenLine";
export { TalkButton, TalkStatus, talkStateTexts } from "./TalkButton";
export { useTalkMode, useTalkWindowEvents, type TalkConversation, type TalkState } from "./useTalkMode";
export { quietVad, talkTiming, vadStep, type VadState } from "./vad";
