// The "Agent" tab: the conversation with the agent, from the run history at the top to the
// composer at the bottom. Everything about runs comes from the run controller.
import { AnimatePresence, motion } from "motion/react";
import { useEffect, useMemo, useRef, useState } from "react";
import type { CodeSelection } from "../agent/runs";
import { transitions } from "../ui/motionPresets";
import { ApprovalCard } from "./ApprovalCard";
import { Composer } from "./Composer";
import { ConnectionBar } from "./ConnectionBar";
import { ContextSummary } from "./ContextSummary";
import { EarlierRun } from "./EarlierRun";
import { RunEventList } from "./EventRows";
import { PromptCard } from "./PromptCard";
import { EventFold } from "./eventFold";
import {
  addContext,
  addCost,
  addFileChanges,
  addRatings,
  contextOf,
  costOf,
  fileSnapshotAt,
  noContext,
  noCost,
  noFileChanges,
  noRatings,
} from "./runDigest";
import { RunHistoryBar } from "./RunHistoryBar";
import { RunTimeline } from "./RunTimeline";
import { RunUndoBar } from "./RunUndoBar";
import type { AgentRun } from "./useAgentRun";

export { fileSnapshotAt };

export function AgentPanel({
  run,
  projectId,
  inCloud,
  installing,
  onSnapshot,
  onCompare,
  selection,
  onClearSelection,
  onReverted,
}: {
  run: AgentRun;
  projectId: string;
  inCloud: boolean;
  installing: boolean;
  onSnapshot: (files: Record<string, string> | null) => void;
  onCompare?: (prompt: string) => Promise<void>;
  selection: CodeSelection | null;
  onClearSelection: (selection?: CodeSelection | null) => void;
  onReverted: () => void;
}) {
  const [scrub, setScrubPoint] = useState<number | null>(null);
  const [contextOpen, setContextOpen] = useState(false);
  const [scrubMark, setScrubMark] = useState<{ runId: string | null; seq: number } | null>(null);
  const scrollRef = useRef<HTMLDivElement>(null);

  const events = run.events;
  const lastSeq = events.length > 0 ? events[events.length - 1].seq : 0;
  const live = scrub === null;
  const visible = useMemo(
    () => (scrub === null ? events : events.filter((e) => e.seq <= scrub)),
    [events, scrub],
  );
  // What the panel shows of the events, each added to as events arrive rather than read afresh.
  const [folds] = useState(() => ({
    ratings: new EventFold(noRatings, addRatings),
    changes: new EventFold(noFileChanges, addFileChanges),
    context: new EventFold(noContext, addContext),
    cost: new EventFold(noCost, addCost),
  }));
  const ratings = useMemo(() => folds.ratings.of(events), [folds, events]);
  const changes = useMemo(() => folds.changes.of(events), [folds, events]);
  const contextSums = useMemo(() => folds.context.of(visible), [folds, visible]);
  const context = useMemo(() => contextOf(contextSums), [contextSums]);
  const costSums = useMemo(() => folds.cost.of(visible), [folds, visible]);
  const cost = useMemo(() => costOf(costSums), [costSums]);
  const freshAfter = live
    ? Math.max(run.liveFrom, scrubMark && scrubMark.runId === run.runId ? scrubMark.seq : -1)
    : undefined;

  function setScrub(point: number | null) {
    setScrubPoint(point);
    setScrubMark({ runId: run.runId, seq: lastSeq });
    onSnapshot(point === null ? null : fileSnapshotAt(events, point));
  }

  function userScrub(point: number | null) {
    onClearSelection();
    setScrub(point);
  }

  function openRun(runId: string) {
    userScrub(null);
    void run.open(runId);
  }

  useEffect(() => {
    if (!live) return;
    const element = scrollRef.current;
    if (element) element.scrollTop = element.scrollHeight;
  }, [events.length, run.earlier.length, run.runId, live]);

  return (
    <div className="flex h-full min-h-0 flex-col bg-neutral-950 text-neutral-200">
      <RunHistoryBar run={run} onOpen={openRun} />
      <ConnectionBar run={run} />
      <RunTimeline events={events} scrub={scrub} visibleCount={visible.length} onScrub={userScrub} />

      {run.runId && !run.running && changes.text && (
        <RunUndoBar
          key={run.runId}
          runId={run.runId}
          afterSeq={scrub ?? undefined}
          onReverted={() => {
            userScrub(null);
            onReverted();
          }}
        />
      )}
      {!run.running && changes.binary && (
        <div className="border-b border-neutral-800 px-3 py-1.5 text-xs text-neutral-400">
          Run undo covers text edits. To restore binary assets with their scene layers, use project History.
        </div>
      )}

      {context.pieces.length > 0 && (
        <ContextSummary
          context={context}
          open={contextOpen}
          onToggle={() => setContextOpen((open) => !open)}
        />
      )}

      <div ref={scrollRef} className="min-h-0 flex-1 space-y-3 overflow-auto px-3 py-3">
        {events.length === 0 && (
          <p className="text-sm text-neutral-500">
            Describe what to build. The agent edits files in this project; risky actions ask first.
          </p>
        )}
        {run.olderHidden > 0 && (
          <p className="text-xs text-neutral-500">
            {run.olderHidden === 1
              ? "1 older run is in the history menu above"
              : `${run.olderHidden} older runs are in the history menu above`}
          </p>
        )}
        {run.earlier.map((earlier) => (
          <EarlierRun
            key={earlier.id}
            run={earlier}
            onOpen={() => openRun(earlier.id)}
            refreshRun={run.refreshRun}
          />
        ))}
        {run.prompt !== null && <PromptCard prompt={run.prompt} />}
        <RunEventList
          events={visible}
          live={live && run.running}
          freshAfter={freshAfter}
          ratings={ratings}
          onRecorded={run.record}
          keyPrefix={`${run.runId ?? ""}:`}
        />
        <AnimatePresence initial={false}>
          {run.pending && live && (
            <motion.div
              key={run.pending.toolCallId}
              initial={{ opacity: 0, y: 6 }}
              animate={{ opacity: 1, y: 0, transition: transitions.base }}
              exit={{ opacity: 0, height: 0, transition: transitions.layout }}
            >
              <ApprovalCard run={run} />
            </motion.div>
          )}
        </AnimatePresence>
      </div>

      <Composer
        run={run}
        projectId={projectId}
        inCloud={inCloud}
        installing={installing}
        cost={cost}
        onCompare={onCompare}
        selection={selection}
        onClearSelection={onClearSelection}
        onSent={() => setScrub(null)}
      />
    </div>
  );
}
