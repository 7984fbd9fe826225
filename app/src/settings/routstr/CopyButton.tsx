// Copies a text to the clipboard and reads "Copied" for a moment; a refused copy is ignored.
import { useCopy } from "../../ui/useCopy";

export function CopyButton({ text, label }: { text: string; label: string }) {
  const { copied, copy } = useCopy();
  return (
    <button
      type="button"
      className="rounded border border-neutral-700 px-2 py-0.5 text-xs"
      onClick={() => void copy(text)}
    >
      {copied ? "Copied" : label}
    </button>
  );
}
