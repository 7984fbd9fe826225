// The talk-mode toggle and its status line with a small level meter.
import { AudioLines, X } from "lucide-react";
import { voiceSupported } from "../../settings/voice";
import { IconButton } from "../IconButton";
import type { TalkConversation, TalkState } from "./useTalkMode";

export const talkStateTexts: Record<Exclude<TalkState, "off">, string> = {
  listening: "Listening. Say what you want; it is sent when you stop.",
  hearing: "Hearing you…",
  sending: "Sending what you said…",
  speaking: "The agent is answering. Speak to interrupt.",
};

const endTitle = "End the conversation";

export function TalkButton({ conversation }: { conversation: TalkConversation }) {
  if (!voiceSupported()) return null;
  const on = conversation.state !== "off";
  const title = on ? endTitle : "Talk with the agent: it listens, and reads its answers aloud";
  return (
    <IconButton
      title={title}
      pressed={on}
      onClick={conversation.toggle}
      className={`grid h-8 w-8 place-items-center rounded border hover:bg-neutral-800 ${
        on ? "border-sky-500 bg-sky-600 text-white" : "border-neutral-700 text-neutral-200"
      }`}
    >
      <AudioLines size={15} />
    </IconButton>
  );
}

const barHeight = (level: number, scale: number): number => Math.min(16, Math.max(3, level * scale * 40));

export function TalkStatus({ conversation }: { conversation: TalkConversation }) {
  const { state, level, heard } = conversation;
  if (state === "off") return null;
  return (
    <div role="status" className="flex items-center gap-2 text-xs text-neutral-300">
      <span className="flex h-4 items-end gap-0.5" aria-hidden="true">
        {[0.6, 1, 0.75].map((scale) => (
          <span
            key={scale}
            className="w-1 rounded-sm bg-sky-400"
            style={{ height: barHeight(level, scale) }}
          />
        ))}
      </span>
      <span className="flex-1">
        {talkStateTexts[state]}
        {heard && state !== "hearing" && ` Last: “${heard}”`}
      </span>
      <button
        type="button"
        title={endTitle}
        aria-label={endTitle}
        className="rounded p-0.5 text-neutral-400 hover:text-neutral-100"
        onClick={conversation.stop}
      >
        <X size={13} />
      </button>
    </div>
  );
}
