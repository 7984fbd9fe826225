// Undoing a run's file changes, all of them or those after the scrub point.
import { useMutation } from "@tanstack/react-query";
import { Undo2 } from "lucide-react";
import { api } from "../agent";
import { Reveal } from "../ui/motionPresets";
import { sanitizeText } from "../ui/outsideText";
import type { RevertResult } from "../agent/runs";

export function revertSummary(result: RevertResult): string {
  const parts = [
    result.restored.length > 0 ? `restored ${result.restored.length}` : null,
    result.deleted.length > 0 ? `removed ${result.deleted.length}` : null,
    result.unknown.length > 0 ? `${result.unknown.length} without history` : null,
  ].filter((part): part is string => part !== null);
  return parts.length > 0 ? parts.join(" · ") : "nothing to undo";
}

/** One undo request; the forced retry repeats the refused one exactly, whatever the panel shows since. */
interface RevertAsk {
  runId: string;
  afterSeq?: number;
  force: boolean;
}

export function RunUndoBar({
  runId,
  afterSeq,
  onReverted,
}: {
  runId: string;
  afterSeq?: number;
  onReverted: () => void;
}) {
  const revert = useMutation({
    mutationFn: (ask: RevertAsk) => api.runs.revert(ask.runId, ask.afterSeq, ask.force),
    onSuccess: (result) => {
      if (result.restored.length > 0 || result.deleted.length > 0) onReverted();
    },
  });
  const result = revert.data;
  const refused = revert.variables;
  return (
    <div className="flex flex-wrap items-center gap-2 border-b border-neutral-800 px-3 py-1.5 text-xs">
      <button
        type="button"
        disabled={revert.isPending}
        className="flex items-center gap-1 rounded border border-neutral-700 px-1.5 py-0.5 text-neutral-200 disabled:opacity-50"
        title={
          afterSeq === undefined
            ? "Put every file this run changed back to how it was before the run"
            : "Put the files back to how they were at this point of the run"
        }
        onClick={() => revert.mutate({ runId, afterSeq, force: false })}
      >
        <Undo2 size={13} />
        {afterSeq === undefined ? "Undo run" : "Undo after here"}
      </button>
      <Reveal as="span" className="text-neutral-400">
        {result ? revertSummary(result) : null}
      </Reveal>
      {result && refused && result.conflicts.length > 0 && (
        <span className="text-amber-400">
          <span
            title={result.conflicts.map(sanitizeText).join("\n")}
          >{`${result.conflicts.length} changed since — `}</span>
          <button
            type="button"
            className="underline"
            disabled={revert.isPending}
            onClick={() => revert.mutate({ ...refused, force: true })}
          >
            overwrite them too
          </button>
        </span>
      )}
      {revert.error && <span className="wrap-anywhere text-rose-400">{revert.error.message}</span>}
    </div>
  );
}
