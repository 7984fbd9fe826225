// The choice among the project's runs, shown once there is more than one.
import { History } from "lucide-react";
import { sanitizeText } from "../ui/outsideText";
import type { AgentRun } from "./useAgentRun";

export function RunHistoryBar({ run, onOpen }: { run: AgentRun; onOpen: (runId: string) => void }) {
  if (run.history.length <= 1) return null;
  return (
    <div className="flex items-center gap-2 border-b border-neutral-800 px-3 py-1.5 text-xs">
      <History size={14} className="text-neutral-500" />
      <select
        aria-label="Run history"
        className="min-w-0 flex-1 rounded border border-neutral-700 bg-neutral-900 px-1 py-0.5"
        value={run.runId ?? ""}
        onChange={(event) => onOpen(event.target.value)}
      >
        {run.runId === null && <option value="" />}
        {run.history.map((summary) => (
          <option key={summary.id} value={summary.id}>
            {sanitizeText(
              `${new Date(summary.createdAt).toLocaleString()} · ${summary.state} · ${summary.prompt.slice(0, 60)}`,
            )}
          </option>
        ))}
      </select>
    </div>
  );
}
