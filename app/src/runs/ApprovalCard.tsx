// The approval that waits: the tool, its risk, its preview and the fast judge's estimate, with
// Allow and Deny.
import { ShieldAlert } from "lucide-react";
import { sanitizeLabel } from "../ui/outsideText";
import { DiffPreview } from "./DiffPreview";
import type { AgentRun } from "./useAgentRun";

export function ApprovalCard({ run }: { run: AgentRun }) {
  const pending = run.pending;
  if (!pending) return null;
  return (
    <div className="space-y-2 rounded border border-amber-700/60 bg-amber-950/30 p-3 text-sm">
      <div className="flex items-center gap-2 font-medium text-amber-200">
        <ShieldAlert size={16} />
        <bdi className="min-w-0 wrap-anywhere">{sanitizeLabel(pending.name)}</bdi>
        <bdi className="text-amber-400">{`(${sanitizeLabel(pending.risk)})`}</bdi>
      </div>
      {pending.preview && <DiffPreview text={pending.preview} />}
      {pending.estimate && (
        <div
          className="text-xs wrap-anywhere text-neutral-400"
          title="Shadow-mode estimate from a small calibrated model (spec §6). It never decides for you."
        >
          {`estimate: ${sanitizeLabel(pending.estimate)}`}
        </div>
      )}
      {run.approvalError && (
        <div role="alert" className="max-h-24 overflow-auto text-xs wrap-anywhere text-rose-400">
          {run.approvalError}
        </div>
      )}
      <div className="flex gap-2">
        <button
          type="button"
          disabled={run.approving}
          className="rounded bg-emerald-700 px-3 py-1 text-white disabled:opacity-50"
          onClick={() => void run.approve(true)}
        >
          Allow
        </button>
        <button
          type="button"
          disabled={run.approving}
          className="rounded bg-rose-700 px-3 py-1 text-white disabled:opacity-50"
          onClick={() => void run.approve(false)}
        >
          Deny
        </button>
      </div>
    </div>
  );
}
