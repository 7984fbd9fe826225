// The pieces of context the model sees, each with its source, size and reason, opened one at a time.
import { useState } from "react";
import type { ContextPiece } from "../agent/runs";
import { OutsideName, sanitizeText } from "../ui/outsideText";
import { formatCount } from "./eventText";

export function ContextList({ pieces }: { pieces: ContextPiece[] }) {
  const [open, setOpen] = useState<string | null>(null);
  return (
    <div className="max-h-64 overflow-auto text-xs">
      {pieces.map((piece) => (
        <div key={piece.id} className="border-b border-neutral-900 px-3 py-1">
          <button
            type="button"
            className="flex w-full items-center gap-2 text-left"
            onClick={() => setOpen((current) => (current === piece.id ? null : piece.id))}
          >
            <span
              className={`rounded px-1 ${
                piece.source === "user"
                  ? "bg-emerald-950 text-emerald-300"
                  : piece.source === "template"
                    ? "bg-sky-950 text-sky-300"
                    : "bg-neutral-800 text-neutral-400"
              }`}
            >
              <OutsideName text={piece.source} />
            </span>
            <OutsideName text={piece.label} className="min-w-0 flex-1 truncate text-neutral-200" />
            <span className="text-neutral-500">
              {piece.tokens ? `~${formatCount(piece.tokens)} tok` : "n/a"}
            </span>
          </button>
          <div className="wrap-anywhere text-neutral-500">{sanitizeText(piece.reason ?? "")}</div>
          {open === piece.id && (
            <pre className="mt-1 max-h-40 overflow-auto rounded bg-neutral-950 p-2 font-mono whitespace-pre-wrap wrap-anywhere text-neutral-300">
              {sanitizeText(piece.content ?? "")}
            </pre>
          )}
        </div>
      ))}
    </div>
  );
}
