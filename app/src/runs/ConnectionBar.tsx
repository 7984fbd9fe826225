// The conversation being opened, or why it could not be, with the way to try again.
import type { AgentRun } from "./useAgentRun";

export function ConnectionBar({ run }: { run: AgentRun }) {
  if (!run.connecting && !run.connectionError) return null;
  return (
    <div className="flex items-center gap-2 border-b border-neutral-800 px-3 py-1.5 text-xs">
      {run.connectionError && !run.connecting ? (
        <span role="alert" className="max-h-24 min-w-0 flex-1 overflow-auto wrap-anywhere text-amber-400">
          {run.connectionError.message}
        </span>
      ) : (
        <span role="status" className="flex-1 text-neutral-400">
          Opening conversation…
        </span>
      )}
      {run.connectionError && (
        <button
          type="button"
          disabled={run.connecting}
          className="rounded border border-neutral-700 px-2 py-0.5 disabled:opacity-50"
          onClick={run.retryConnection}
        >
          Retry
        </button>
      )}
    </div>
  );
}
