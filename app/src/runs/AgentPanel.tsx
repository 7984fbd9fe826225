// The "Agent" tab: the conversation with the agent, from the run history at the top to the
// composer at the bottom. Everything about runs comes from the run controller.
import { Columns2, History, Layers, Radio, Send, ShieldAlert, Square, X } from "lucide-react";
import { motion, AnimatePresence } from "motion/react";
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Reveal, Swap, transitions } from "../ui/motionPresets";
import { DiffPreview } from "./DiffPreview";
import { EngineModelPicker } from "./EngineModelPicker";
import { RunEventList } from "./EventRows";
import { formatCount, formatRunCost, sanitizeLabel } from "./eventText";
import { ModelSuggestion } from "./ModelSuggestion";
import { ConnectedServicesPicker } from "./projectMemory";
import type { CodeSelection, ContextPiece, RunEventEnvelope } from "../agent/runs";
import { contextDigest, costDigest, fileSnapshotAt, ratingsByTarget } from "./runDigest";
import { RunUndoBar } from "./RunUndoBar";
import { DictationButton, TalkButton, TalkStatus, useTalkMode } from "./talk";
import type { AgentRun, EarlierRunRecord } from "./useAgentRun";

export { fileSnapshotAt };

const subscriptionCostTitle =
  "API-price estimate used for budget limits, not a subscription charge. Actual usage follows your Claude allowance and extra-usage settings. Cache is the share of prompt tokens served from the provider’s cache.";

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function selectionLabel(selection: CodeSelection): string {
  return selection.fromLine === selection.toLine
    ? `↳ ${selection.path}:${selection.fromLine}`
    : `↳ ${selection.path}:${selection.fromLine}–${selection.toLine}`;
}

export function statusText(state: string | null, installing: boolean): string {
  if (state === "queued" && installing) return "waiting for the packages";
  if (state === "interrupted") return "continuing after the restart";
  return state ?? "idle";
}

export function PromptCard({ prompt, when, onOpen }: { prompt: string; when?: number; onOpen?: () => void }) {
  return (
    <div className="rounded border border-neutral-800 bg-neutral-900/60 px-3 py-2 text-sm whitespace-pre-wrap text-neutral-100">
      {prompt}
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
              {piece.source}
            </span>
            <span className="flex-1 truncate text-neutral-200">{piece.label}</span>
            <span className="text-neutral-500">
              {piece.tokens ? `~${formatCount(piece.tokens)} tok` : "n/a"}
            </span>
          </button>
          <div className="text-neutral-500">{piece.reason}</div>
          {open === piece.id && (
            <pre className="mt-1 max-h-40 overflow-auto rounded bg-neutral-950 p-2 font-mono whitespace-pre-wrap text-neutral-300">
              {piece.content}
            </pre>
          )}
        </div>
      ))}
    </div>
  );
}

function ApprovalCard({ run }: { run: AgentRun }) {
  const pending = run.pending;
  if (!pending) return null;
  return (
    <div className="space-y-2 rounded border border-amber-700/60 bg-amber-950/30 p-3 text-sm">
      <div className="flex items-center gap-2 font-medium text-amber-200">
        <ShieldAlert size={16} />
        <span>{sanitizeLabel(pending.name)}</span>
        <span className="text-amber-400">{`(${sanitizeLabel(pending.risk)})`}</span>
      </div>
      {pending.preview && <DiffPreview text={pending.preview} />}
      {pending.estimate && (
        <div
          className="text-xs text-neutral-400"
          title="Shadow-mode estimate from a small calibrated model (spec §6). It never decides for you."
        >
          {`estimate: ${sanitizeLabel(pending.estimate)}`}
        </div>
      )}
      {run.approvalError && (
        <div role="alert" className="text-xs text-rose-400">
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

function IconButton({
  title,
  disabled,
  onClick,
  children,
}: {
  title: string;
  disabled?: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      disabled={disabled}
      onClick={onClick}
      className="grid h-8 w-8 place-items-center rounded border border-neutral-700 text-neutral-200 hover:bg-neutral-800 disabled:opacity-40"
    >
      {children}
    </button>
  );
}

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
  const [composerText, setComposerText] = useState("");
  const [sending, setSending] = useState(false);
  const [sendError, setSendError] = useState<string | null>(null);
  const [scrub, setScrubPoint] = useState<number | null>(null);
  const [contextOpen, setContextOpen] = useState(false);
  const [scrubMark, setScrubMark] = useState<{ runId: string | null; seq: number } | null>(null);
  const composerRef = useRef<HTMLTextAreaElement>(null);
  const composerValue = useRef(composerText);
  useEffect(() => {
    composerValue.current = composerText;
  }, [composerText]);
  const scrollRef = useRef<HTMLDivElement>(null);

  const events = run.events;
  const lastSeq = events.length > 0 ? events[events.length - 1].seq : 0;
  const live = scrub === null;
  const visible = useMemo(
    () => (scrub === null ? events : events.filter((e) => e.seq <= scrub)),
    [events, scrub],
  );
  const ratings = useMemo(() => ratingsByTarget(events), [events]);
  const context = useMemo(() => contextDigest(visible), [visible]);
  const cost = useMemo(() => costDigest(visible), [visible]);
  const contextTokens = context.pieces.reduce((sum, piece) => sum + (piece.tokens ?? 0), 0);
  const freshAfter = live
    ? Math.max(run.liveFrom, scrubMark && scrubMark.runId === run.runId ? scrubMark.seq : -1)
    : undefined;
  const hasTextChange = events.some((e) => e.event.type === "fragment_update" && !e.event.binary);
  const hasBinaryChange = events.some((e) => e.event.type === "fragment_update" && !!e.event.binary);

  const voiceSend = (text: string): Promise<unknown> =>
    run.running ? (run.steer(text) ?? Promise.resolve()) : run.start(text, undefined, { voice: true });
  const conversation = useTalkMode(events as RunEventEnvelope[], voiceSend);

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

  async function send(compare: boolean) {
    const text = composerText;
    const trimmed = text.trim();
    if (trimmed === "" || sending) return;
    setSending(true);
    setSendError(null);
    try {
      if (compare && onCompare) {
        await onCompare(trimmed);
      } else if (run.running) {
        await run.steer(trimmed);
      } else {
        const sent = selection;
        const runId = await run.start(trimmed, sent ?? undefined);
        if (!runId) return;
        onClearSelection(sent);
      }
      if (composerValue.current === text) setComposerText("");
      setScrub(null);
    } catch (error) {
      setSendError(errorText(error));
    } finally {
      setSending(false);
    }
  }

  useEffect(() => {
    composerRef.current?.focus();
  }, []);

  useEffect(() => {
    if (!live) return;
    const element = scrollRef.current;
    if (element) element.scrollTop = element.scrollHeight;
  }, [events.length, run.earlier.length, run.runId, live]);

  const status = statusText(run.state, installing);
  const blank = composerText.trim() === "";
  const placeholder = run.running
    ? "Steer the agent…"
    : installing
      ? "What should we build? (packages are still installing; the agent starts once they are in)"
      : "What should we build?";

  return (
    <div className="flex h-full min-h-0 flex-col bg-neutral-950 text-neutral-200">
      {run.history.length > 1 && (
        <div className="flex items-center gap-2 border-b border-neutral-800 px-3 py-1.5 text-xs">
          <History size={14} className="text-neutral-500" />
          <select
            aria-label="Run history"
            className="min-w-0 flex-1 rounded border border-neutral-700 bg-neutral-900 px-1 py-0.5"
            value={run.runId ?? ""}
            onChange={(event) => openRun(event.target.value)}
          >
            {run.runId === null && <option value="" />}
            {run.history.map((summary) => (
              <option key={summary.id} value={summary.id}>
                {`${new Date(summary.createdAt).toLocaleString()} · ${summary.state} · ${summary.prompt.slice(0, 60)}`}
              </option>
            ))}
          </select>
        </div>
      )}

      {(run.connecting || run.connectionError) && (
        <div className="flex items-center gap-2 border-b border-neutral-800 px-3 py-1.5 text-xs">
          {run.connectionError && !run.connecting ? (
            <span role="alert" className="flex-1 text-amber-400">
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
      )}

      {events.length > 1 && (
        <div
          className="flex items-center gap-2 border-b border-neutral-800 px-3 py-1.5 text-xs"
          title="Scrub through the run"
        >
          <input
            type="range"
            aria-label="Run timeline"
            className="min-w-0 flex-1"
            min={events[0]?.seq ?? 0}
            max={lastSeq}
            value={scrub ?? lastSeq}
            onChange={(event) => {
              const point = Number(event.target.value);
              userScrub(point >= lastSeq ? null : point);
            }}
          />
          <span className="font-mono text-neutral-500">
            {live ? `${events.length} ev` : `${visible.length}/${events.length}`}
          </span>
          <button
            type="button"
            disabled={live}
            className={`flex items-center gap-1 rounded border px-1.5 py-0.5 ${
              live ? "border-emerald-800 text-emerald-400" : "border-neutral-700 text-neutral-200"
            }`}
            onClick={() => userScrub(null)}
          >
            <Radio size={12} />
            Live
          </button>
        </div>
      )}

      {run.runId && !run.running && hasTextChange && (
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
      {!run.running && hasBinaryChange && (
        <div className="border-b border-neutral-800 px-3 py-1.5 text-xs text-neutral-400">
          Run undo covers text edits. To restore binary assets with their scene layers, use project History.
        </div>
      )}

      {context.pieces.length > 0 && (
        <div className="border-b border-neutral-800">
          <button
            type="button"
            title="What the model sees"
            aria-expanded={contextOpen}
            className="flex w-full items-center gap-1 px-3 py-1.5 text-left text-xs text-neutral-400 hover:text-neutral-200"
            onClick={() => setContextOpen((open) => !open)}
          >
            <Layers size={13} />
            <span className="flex-1">
              {` Context · ${context.pieces.length} pieces · ~${formatCount(contextTokens)} tokens measured`}
            </span>
            {context.promptHash && (
              <span
                className="font-mono text-neutral-500"
                title="Prompt version: fingerprint of the stable system-prefix pieces"
              >
                {`prompt ${context.promptHash.slice(0, 7)}`}
              </span>
            )}
          </button>
          <Reveal kind="expand">{contextOpen && <ContextList pieces={context.pieces} />}</Reveal>
        </div>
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

      <div className="space-y-2 border-t border-neutral-800 px-3 py-2">
        <div className="flex items-center justify-between font-mono text-xs text-neutral-500">
          <span data-testid="run-status">
            <Swap id={status}>{status}</Swap>
            {run.runId && ` · ${run.runId.slice(0, 8)}`}
          </span>
          <span
            title={
              cost.subscription
                ? subscriptionCostTitle
                : "Share of prompt tokens served from the provider's cache"
            }
          >
            {`${cost.subscription ? "est. " : ""}$${formatRunCost(cost.cost)}`}
            {cost.cacheShare !== null && ` · cache ${cost.cacheShare}%`}
          </span>
        </div>
        <EngineModelPicker key={projectId} projectId={projectId} inCloud={inCloud} disabled={run.running} />
        <ModelSuggestion projectId={projectId} />
        {!inCloud && <ConnectedServicesPicker projectId={projectId} />}
        <Reveal className="flex items-center gap-2 text-xs text-neutral-400">
          {selection && !run.running && (
            <>
              <span className="font-mono text-sky-400" title={selection.text}>
                {selectionLabel(selection)}
              </span>
              <span>selection goes with your prompt</span>
              <button
                type="button"
                title="Don't send the selection"
                aria-label="Don't send the selection"
                onClick={() => onClearSelection()}
              >
                <X size={12} />
              </button>
            </>
          )}
        </Reveal>
        <TalkStatus conversation={conversation} />
        {(sendError || conversation.error) && (
          <div role="alert" className="text-xs text-rose-400">
            {sendError ?? conversation.error}
          </div>
        )}
        <div className="flex gap-2">
          <textarea
            ref={composerRef}
            rows={2}
            value={composerText}
            placeholder={placeholder}
            className="min-w-0 flex-1 resize-none rounded border border-neutral-700 bg-neutral-900 px-2 py-1.5 text-sm text-neutral-100"
            onChange={(event) => setComposerText(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter" && !event.shiftKey) {
                event.preventDefault();
                void send(false);
              }
            }}
          />
          <div className="flex flex-col gap-1">
            <DictationButton
              disabled={conversation.state !== "off"}
              onText={(text) =>
                setComposerText((current) => (current.trim() !== "" ? `${current.trimEnd()} ${text}` : text))
              }
              onError={setSendError}
            />
            <TalkButton conversation={conversation} />
            <IconButton
              title={sending ? "Saving and sending" : "Send"}
              disabled={sending || blank}
              onClick={() => void send(false)}
            >
              <Send size={15} />
            </IconButton>
            {onCompare && (
              <IconButton
                title="Compare: run this prompt in several arms (engines / accounts) side by side"
                disabled={sending || run.running || blank}
                onClick={() => void send(true)}
              >
                <Columns2 size={15} />
              </IconButton>
            )}
            <IconButton
              title="Cancel run"
              disabled={!run.running}
              onClick={() => void run.cancel()?.catch((error: unknown) => setSendError(errorText(error)))}
            >
              <Square size={15} />
            </IconButton>
          </div>
        </div>
      </div>
    </div>
  );
}
