// The user's prompt at the top of a run, with its time and the way to open an earlier run.
import { neutraliseBidi } from "../ui/outsideText";

export function PromptCard({ prompt, when, onOpen }: { prompt: string; when?: number; onOpen?: () => void }) {
  return (
    <div className="rounded border border-neutral-800 bg-neutral-900/60 px-3 py-2 text-sm whitespace-pre-wrap wrap-anywhere text-neutral-100">
      {neutraliseBidi(prompt)}
      {when !== undefined && (
        <div className="mt-1 flex gap-2 text-xs text-neutral-500">
          {new Date(when).toLocaleString()}
          {onOpen && (
            <button
              type="button"
              className="underline"
              title="Open this run to scrub through it and undo it"
              onClick={onOpen}
            >
              replay this run
            </button>
          )}
        </div>
      )}
    </div>
  );
}
