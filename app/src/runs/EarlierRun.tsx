// A finished run shown above the open one: its prompt and its rows, rated as they were.
import { useMemo } from "react";
import { RunEventList } from "./EventRows";
import { PromptCard } from "./PromptCard";
import { ratingsByTarget } from "./runDigest";
import type { EarlierRunRecord } from "./useAgentRun";

export function EarlierRun({
  run,
  onOpen,
  refreshRun,
}: {
  run: EarlierRunRecord;
  onOpen: () => void;
  refreshRun: (runId: string) => void;
}) {
  const ratings = useMemo(() => ratingsByTarget(run.events), [run.events]);
  return (
    <div className="space-y-2 border-b border-neutral-800 pb-3">
      <PromptCard prompt={run.prompt} when={run.createdAt} onOpen={onOpen} />
      <RunEventList
        events={run.events}
        live={false}
        ratings={ratings}
        onRecorded={() => refreshRun(run.id)}
        keyPrefix={`${run.id}:`}
      />
    </div>
  );
}
