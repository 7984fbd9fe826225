// The run controller as a React hook: one controller per project page, its state read through
// `useSyncExternalStore`, the run history and the earlier runs through the query cache.
import { useQueries, useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { api } from "../agent";
import {
  isRunningState,
  runKeys,
  type Run,
  type RunEventEnvelope,
  type RunState,
  type RunSummary,
} from "../agent/runs";
import { RunController, type RunEventStream } from "./runController";
import { runOptions } from "./runOptions";

/** How many finished runs are shown above the open one. */
export const earlierRunsShown = 8;

export interface EarlierRunRecord {
  id: string;
  prompt: string;
  createdAt: number;
  state: RunState;
  events: RunEventEnvelope[];
}

function createController(projectId: string, client: QueryClient): RunController {
  return new RunController({
    projectId,
    runs: api.runs,
    prepare: runOptions,
    invalidate: (key) => client.invalidateQueries({ queryKey: key }),
    openStream: (url) => new EventSource(url) as RunEventStream,
  });
}

/** Newest first by `createdAt`; of equal ones, list order. */
export function newestFirst(runs: readonly RunSummary[]): RunSummary[] {
  return [...runs].sort((a, b) => b.createdAt - a.createdAt);
}

/**
 * The finished runs shown above the open one, oldest first, and how many older ones stay hidden. A
 * start that has no run (yet, or because it failed) comes after every run in the history.
 */
export function chooseEarlier(
  history: readonly RunSummary[],
  openRunId: string | null,
  starting = false,
): { chosen: RunSummary[]; olderHidden: number } {
  if (!openRunId && !starting) return { chosen: [], olderHidden: 0 };
  const open = history.find((run) => run.id === openRunId);
  const others = history.filter((run) => run.id !== openRunId);
  const older = open ? others.filter((run) => run.createdAt < open.createdAt) : others;
  const candidates = others.filter(
    (run) => isTerminal(run.state) && (!open || run.createdAt < open.createdAt),
  );
  const chosen = candidates.slice(0, earlierRunsShown).reverse();
  return { chosen, olderHidden: Math.max(0, older.length - chosen.length) };
}

function isTerminal(state: RunState): boolean {
  return !isRunningState(state);
}

export function useAgentRun(
  projectId: string,
  onFragment: (filePath: string, code: string) => void,
  beforeStart?: () => Promise<void>,
) {
  const client = useQueryClient();
  const [controller] = useState(() => createController(projectId, client));
  // The controller always calls the callbacks most recently given.
  useEffect(() => controller.setCallbacks(onFragment, beforeStart));

  useEffect(() => {
    controller.attach();
    return () => controller.dispose();
  }, [controller]);

  const snapshot = useSyncExternalStore(controller.subscribe, controller.getSnapshot);

  const historyQuery = useQuery({
    queryKey: runKeys.runs(projectId),
    queryFn: () => api.runs.list(projectId),
  });
  const history = useMemo(() => newestFirst(historyQuery.data ?? []), [historyQuery.data]);
  // A start that failed before it made a run keeps the conversation above its failure.
  const starting = snapshot.runId === null && (snapshot.state === "queued" || snapshot.state === "failed");
  const { chosen, olderHidden } = useMemo(
    () => chooseEarlier(history, snapshot.runId, starting),
    [history, snapshot.runId, starting],
  );

  const earlierRecords = useQueries({
    queries: chosen.map((run) => ({
      queryKey: runKeys.run(run.id),
      queryFn: () => api.runs.get(run.id),
      staleTime: Infinity,
    })),
  });
  const earlierData = earlierRecords.map((query) => query.data as Run | undefined);
  const earlierKey = earlierData.map((run) => (run ? `${run.id}:${run.events.length}` : "-")).join(",");
  const earlier = useMemo<EarlierRunRecord[]>(
    () =>
      chosen.flatMap((run, i) => {
        const record = earlierData[i];
        return record
          ? [
              {
                id: run.id,
                prompt: run.prompt,
                createdAt: run.createdAt,
                state: run.state,
                events: record.events,
              },
            ]
          : [];
      }),
    // The records are compared by identity and length; the list of queries is new on every render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [chosen, earlierKey],
  );

  const prompt = history.find((run) => run.id === snapshot.runId)?.prompt ?? null;
  const approvalError =
    snapshot.approvalError && snapshot.approvalError.toolCallId === snapshot.pending?.toolCallId
      ? snapshot.approvalError.message
      : null;

  return {
    ...snapshot,
    approvalError,
    running: isRunningState(snapshot.state),
    history,
    prompt,
    earlier,
    olderHidden,
    retryConnection: controller.retryConnection,
    open: controller.open,
    start: controller.start,
    approve: controller.approve,
    steer: controller.steer,
    cancel: controller.cancel,
    record: controller.record,
    reload: controller.reload,
    refreshRun: (runId: string) => client.invalidateQueries({ queryKey: runKeys.run(runId) }),
  };
}

export type AgentRun = ReturnType<typeof useAgentRun>;
