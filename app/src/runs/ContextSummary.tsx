// The line that sums up the model's context (pieces, measured tokens, prompt version) and opens
// the list of pieces.
import { Layers } from "lucide-react";
import { Reveal } from "../ui/motionPresets";
import { sanitizeText } from "../ui/outsideText";
import { ContextList } from "./ContextList";
import { formatCount } from "./eventText";
import type { ContextDigest } from "./runDigest";

export function ContextSummary({
  context,
  open,
  onToggle,
}: {
  context: ContextDigest;
  open: boolean;
  onToggle: () => void;
}) {
  const tokens = context.pieces.reduce((sum, piece) => sum + (piece.tokens ?? 0), 0);
  return (
    <div className="border-b border-neutral-800">
      <button
        type="button"
        title="What the model sees"
        aria-expanded={open}
        className="flex w-full items-center gap-1 px-3 py-1.5 text-left text-xs text-neutral-400 hover:text-neutral-200"
        onClick={onToggle}
      >
        <Layers size={13} />
        <span className="flex-1">
          {` Context · ${context.pieces.length} pieces · ~${formatCount(tokens)} tokens measured`}
        </span>
        {context.promptHash && (
          <span
            className="font-mono text-neutral-500"
            title="Prompt version: fingerprint of the stable system-prefix pieces"
          >
            {`prompt ${sanitizeText(context.promptHash.slice(0, 7))}`}
          </span>
        )}
      </button>
      <Reveal kind="expand">{open && <ContextList pieces={context.pieces} />}</Reveal>
    </div>
  );
}
