// Talk mode, dictation and read-aloud. Voice is not available yet: the buttons are not drawn and
// talk mode stays idle.

export type TalkState = "off" | "listening" | "thinking" | "speaking";

export interface TalkConversation {
  state: TalkState;
  level: number;
  error: string | null;
  heard: string | null;
  toggle(): void;
  stop(): void;
  clearError(): void;
}

const idleConversation: TalkConversation = {
  state: "off",
  level: 0,
  error: null,
  heard: null,
  toggle: () => {},
  stop: () => {},
  clearError: () => {},
};

export function useTalkMode(_events: unknown[], _send: (text: string) => Promise<unknown>): TalkConversation {
  return idleConversation;
}

export function TalkButton(_props: { conversation: TalkConversation }) {
  return null;
}

export function TalkStatus(_props: { conversation: TalkConversation }) {
  return null;
}

export function DictationButton(_props: {
  onText: (text: string) => void;
  onError: (message: string) => void;
  disabled?: boolean;
}) {
  return null;
}

export function ReadAloudButton(_props: { text: string; className?: string }) {
  return null;
}
