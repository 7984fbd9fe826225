// "Saved edit history": the recent saves of the take that the agent keeps, polled like the take.
import { useQuery } from "../../ui/queries";
import { memo } from "react";
import { api } from "../../agent";
import { motionKeys, type TakeHistoryEntry } from "../../agent/motion";
import { buttonClass, noteClass, sectionClass } from "./styles";
import { takePollInterval } from "./takeState";
import { messageOf } from "../../ui/errorMessage";

export function actorLabel(actor: string): string {
  return actor.startsWith("desktop-") ? "Desktop session" : actor;
}

function entryKey(entry: TakeHistoryEntry): string {
  return JSON.stringify([entry.actor, entry.requestId, entry.revision ?? null]);
}

export const TakeHistory = memo(function TakeHistory({
  projectId,
  path,
}: {
  projectId: string;
  path: string;
}) {
  const history = useQuery({
    queryKey: motionKeys.history(projectId, path),
    queryFn: () => api.motion.history(projectId, path),
    refetchInterval: takePollInterval,
  });
  const entries = history.data;
  return (
    <details className={sectionClass}>
      <summary className="cursor-pointer font-semibold">Saved edit history</summary>
      <p className={noteClass}>
        Recent saved edits shared with agents. Changes are saved before your next agent request, or when you
        choose Save. Older entries may be removed from this bounded history.
      </p>
      {history.isPending ? (
        <p role="status">Loading saved edits…</p>
      ) : history.isError && entries === undefined ? (
        <p role="alert" className="flex items-center gap-2 text-amber-400">
          {`Could not load saved edits. ${messageOf(history.error)}`}
          <button type="button" className={buttonClass} onClick={() => void history.refetch()}>
            Retry
          </button>
        </p>
      ) : entries === undefined || entries.length === 0 ? (
        <p className={noteClass}>
          No saved edits recorded for this take yet. Save an animation change to start its history.
        </p>
      ) : (
        <ul aria-label="Recent saved animation edits" className="flex flex-col gap-1">
          {entries.map((entry) => (
            <li key={entryKey(entry)} className="flex flex-col">
              <span className="flex gap-2">
                <span title={entry.actor}>{actorLabel(entry.actor)}</span>
                {entry.at !== undefined && (
                  <span className={noteClass}>{new Date(entry.at).toLocaleString()}</span>
                )}
              </span>
              <details>
                <summary className="cursor-pointer">View changes</summary>
                <p className="whitespace-pre-line">{entry.summary}</p>
              </details>
            </li>
          ))}
        </ul>
      )}
    </details>
  );
});
