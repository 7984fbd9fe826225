// The code selection that goes with the next prompt, and the way to leave it out.
import { X } from "lucide-react";
import type { CodeSelection } from "../agent/runs";
import { Reveal } from "../ui/motionPresets";
import { named, PartsText, sanitizeText, type TextPart } from "../ui/outsideText";

function selectionLabel(selection: CodeSelection): TextPart[] {
  const lines =
    selection.fromLine === selection.toLine
      ? `${selection.fromLine}`
      : `${selection.fromLine}–${selection.toLine}`;
  return ["↳ ", named(selection.path), `:${lines}`];
}

export function SelectionNote({
  selection,
  onClear,
}: {
  /** The selection while it goes with the prompt, else null. */
  selection: CodeSelection | null;
  onClear: () => void;
}) {
  return (
    <Reveal className="flex items-center gap-2 text-xs text-neutral-400">
      {selection && (
        <>
          <span className="min-w-0 font-mono wrap-anywhere text-sky-400" title={sanitizeText(selection.text)}>
            <PartsText parts={selectionLabel(selection)} />
          </span>
          <span>selection goes with your prompt</span>
          <button
            type="button"
            title="Don't send the selection"
            aria-label="Don't send the selection"
            onClick={onClear}
          >
            <X size={12} />
          </button>
        </>
      )}
    </Reveal>
  );
}
