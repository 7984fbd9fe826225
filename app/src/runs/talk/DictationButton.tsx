// Speak one request into the composer. While listening, Enter uses the take and Escape drops it;
// neither key reaches the rest of the page (Escape must not close a dialog).
import { LoaderCircle, Mic, Square } from "lucide-react";
import { useEffect, useRef } from "react";
import { IconButton } from "../IconButton";
import { useDictation, voiceSupported } from "../../settings/voice";

const titles = {
  listening: "Listening. Press again or Enter to use what you said, Escape to drop it",
  transcribing: "Turning speech into text",
  idle: "Speak your request",
};

export function DictationButton({
  onText,
  onError,
  disabled,
}: {
  onText: (text: string) => void;
  onError: (message: string | null) => void;
  disabled?: boolean;
}) {
  const dictation = useDictation(onText);
  const { state, error, level } = dictation;
  const latestError = useRef(onError);
  const latest = useRef(dictation);
  useEffect(() => {
    latestError.current = onError;
    latest.current = dictation;
  });
  useEffect(() => latestError.current(error), [error]);

  const listening = state === "listening";
  useEffect(() => {
    if (!listening) return;
    const onKey = (event: KeyboardEvent) => {
      const use = event.key === "Enter" && !event.shiftKey;
      if (event.key !== "Escape" && !use) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      if (use) void latest.current.stop();
      else latest.current.cancel();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [listening]);

  if (!voiceSupported()) return null;
  const title = titles[state];
  return (
    <IconButton
      title={title}
      disabled={state === "transcribing" || disabled}
      onClick={() => void (listening ? dictation.stop() : dictation.start())}
      className={`relative grid h-8 w-8 place-items-center rounded border disabled:opacity-40 ${
        listening
          ? "border-rose-500 bg-rose-600 text-white"
          : "border-neutral-700 text-neutral-200 hover:bg-neutral-800"
      }`}
    >
      {listening && (
        <span
          aria-hidden="true"
          className="absolute inset-0 rounded ring-2 ring-rose-400"
          style={{ opacity: 0.25 + 0.75 * level, transform: `scale(${1 + 0.15 * level})` }}
        />
      )}
      {state === "transcribing" ? (
        <LoaderCircle size={15} className="animate-spin" />
      ) : listening ? (
        <Square size={13} />
      ) : (
        <Mic size={15} />
      )}
    </IconButton>
  );
}
