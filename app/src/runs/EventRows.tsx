// The rows of one run's conversation: answers as Markdown, one-line rows for everything the agent
// does, and one collapsible block for each stretch of reasoning. A row that fails to draw says so in
// one line and the rest of the run stays usable.
import { useMutation, useQuery } from "@tanstack/react-query";
import { Brain } from "lucide-react";
import { lazy, memo, Suspense, useCallback, useMemo, useState, type ReactNode } from "react";
import { api } from "../agent";
import { isUserEcho, runKeys, type RunEventEnvelope } from "../agent/runs";
import { ErrorBoundary } from "../ui/ErrorBoundary";
import { Swap } from "../ui/motionPresets";
import { PartsText } from "../ui/outsideText";
import { rowLine, type RowTone } from "./eventText";
import { answerCharacterLimit, firstCharacters, leftOutText } from "./rowLimits";
import { EventGrouping, wordCount, type FeedbackEnvelope, type ListItem, type Ratings } from "./runDigest";
import { ResponseFeedback } from "./ResponseFeedback";
import "./runs.css";
import { WindowedList } from "../ui/WindowedList";

export const rowFailedText = "This event could not be shown.";

// The Markdown renderer is large; answers show as plain text for the moment it takes to load.
const AgentMarkdown = lazy(() =>
  import("./AgentMarkdown").then((module) => ({ default: module.AgentMarkdown })),
);

const toneClass: Record<RowTone, string> = {
  normal: "text-neutral-200",
  muted: "text-neutral-500",
  dim: "text-neutral-600",
  error: "text-rose-400",
  blue: "text-sky-400",
  violet: "text-violet-400",
  green: "text-emerald-400",
  amber: "text-amber-400",
};

export const ThinkingBlock = memo(function ThinkingBlock({ text, live }: { text: string; live: boolean }) {
  const [expanded, setExpanded] = useState(false);
  return (
    <div className="text-xs text-neutral-500">
      <button
        type="button"
        className="flex items-center gap-1 hover:text-neutral-300"
        title={expanded ? "Show less" : "Read the whole reasoning"}
        aria-expanded={expanded}
        onClick={() => setExpanded((open) => !open)}
      >
        <Brain size={13} className={live ? "animate-pulse" : undefined} />
        {live ? "Thinking…" : `Thought · ${wordCount(text)} words`}
      </button>
      {expanded ? (
        <div className="mt-1 max-h-80 overflow-auto whitespace-pre-wrap wrap-anywhere text-neutral-400">
          {text}
        </div>
      ) : live ? (
        <div className="thinking-tail mt-1 flex h-16 flex-col justify-end overflow-hidden whitespace-pre-wrap wrap-anywhere text-neutral-400">
          {text}
        </div>
      ) : null}
    </div>
  );
});

export function SmokeShot({
  runId,
  attempt,
  className,
}: {
  runId: string;
  attempt: number;
  className?: string;
}) {
  const { data } = useQuery({
    queryKey: runKeys.smokeShot(runId, attempt),
    queryFn: () => api.runs.smokeShot(runId, attempt),
    staleTime: Infinity,
  });
  if (!data) return null;
  return (
    <img
      src={data}
      alt={`App as loaded by the smoke check (attempt ${attempt})`}
      className={className ?? "mt-1 max-h-32 rounded border border-neutral-800"}
    />
  );
}

export function AcceptBaselineButton({ runId, attempt }: { runId: string; attempt: number }) {
  const accept = useMutation({ mutationFn: () => api.runs.acceptXrBaseline(runId, attempt) });
  const count = accept.data?.updated.length ?? 0;
  return (
    <div className="mt-1 text-xs">
      <Swap id={accept.isSuccess ? "done" : "ask"} className="inline-flex items-center gap-2">
        {accept.isSuccess ? (
          <span className="text-emerald-400">{`✓ new baseline saved in ${count} fixture${count === 1 ? "" : "s"}`}</span>
        ) : (
          <>
            <span className="text-neutral-400">Intended change?</span>
            <button
              type="button"
              disabled={accept.isPending}
              title="Save the replayed scenes as the fixtures' golden, so the next runs compare against them"
              className="rounded border border-neutral-700 px-1.5 py-0.5 text-neutral-200 disabled:opacity-50"
              onClick={() => accept.mutate()}
            >
              Accept new baseline
            </button>
            {accept.error && <span className="text-rose-400">{accept.error.message}</span>}
          </>
        )}
      </Swap>
    </div>
  );
}

function LeftOut({ text }: { text: string | null }) {
  return text && <div className="font-mono text-xs text-neutral-500">{text}</div>;
}

/** An answer, drawn up to its limit, with the count of what was left out. */
function Answer({ text }: { text: string }) {
  const { shown, leftOut } = firstCharacters(text, answerCharacterLimit);
  return (
    <>
      <Suspense fallback={<p className="text-sm whitespace-pre-wrap wrap-anywhere">{shown}</p>}>
        <AgentMarkdown text={shown} />
      </Suspense>
      <LeftOut text={leftOutText(leftOut, "character")} />
    </>
  );
}

export const RunEventRow = memo(function RunEventRow({
  envelope,
  rating,
  onRecorded,
}: {
  envelope: RunEventEnvelope;
  rating?: FeedbackEnvelope;
  onRecorded: (envelope: RunEventEnvelope) => void;
}) {
  const { event, runId, seq } = envelope;
  const rated = runId !== "";
  if (event.type === "text") {
    const text = event.text ?? "";
    return (
      <div className="min-w-0 text-neutral-200">
        <Answer text={text} />
        {rated && !isUserEcho(text) && (
          <ResponseFeedback runId={runId} seq={seq} text={text} rating={rating} onRecorded={onRecorded} />
        )}
      </div>
    );
  }
  if (event.type === "completion") {
    const text = event.summary || event.status || "";
    return (
      <div>
        <div
          className={`font-mono text-xs wrap-anywhere ${event.status === "success" ? "text-emerald-400" : "text-neutral-500"}`}
        >
          {`— ${event.status ?? ""} —`}
        </div>
        {rated && (
          <ResponseFeedback runId={runId} seq={seq} text={text} rating={rating} onRecorded={onRecorded} />
        )}
      </div>
    );
  }
  const line = rowLine(event);
  if (!line) return null;
  const attempt = event.type === "verification" ? event.attempt : undefined;
  return (
    <div className="font-mono text-xs wrap-anywhere">
      <div className={toneClass[line.tone]} title={line.title}>
        <PartsText parts={line.parts} />
        {line.suffix && <span className="text-neutral-500">{line.suffix}</span>}
      </div>
      {event.type === "verification" && event.screenshot && attempt !== undefined && (
        <SmokeShot runId={runId} attempt={attempt} />
      )}
      {event.type === "verification" && event.baseline && attempt !== undefined && (
        <AcceptBaselineButton runId={runId} attempt={attempt} />
      )}
    </div>
  );
});

/** Keeps one row's failure to itself. */
function RowBoundary({ envelope, children }: { envelope: unknown; children: ReactNode }) {
  return (
    <ErrorBoundary
      resetKey={envelope}
      fallback={() => <div className="font-mono text-xs text-neutral-500">{rowFailedText}</div>}
    >
      {children}
    </ErrorBoundary>
  );
}

function hasRow({ event }: RunEventEnvelope): boolean {
  try {
    // An answer whose text could not be read has nothing to show or to rate.
    if (event.type === "text") return event.text !== undefined;
    return event.type === "completion" || rowLine(event) !== null;
  } catch {
    // Drawn, so that its boundary can say it could not be.
    return true;
  }
}

interface ListRowProps {
  item: ListItem;
  /** The reasoning block's text: its item is made afresh as events arrive, its text is what counts. */
  thinkingText: string;
  live: boolean;
  rating?: FeedbackEnvelope;
  onRecorded: (envelope: RunEventEnvelope) => void;
}

function sameRow(a: ListRowProps, b: ListRowProps): boolean {
  const sameItem =
    a.item.kind === "thinking"
      ? b.item.kind === "thinking" && a.thinkingText === b.thinkingText
      : b.item.kind === "event" && a.item.envelope === b.item.envelope;
  return sameItem && a.live === b.live && a.rating === b.rating && a.onRecorded === b.onRecorded;
}

/** One drawn item of the list, kept as it is while its event, rating and liveness stay. */
const ListRow = memo(function ListRow({ item, thinkingText, live, rating, onRecorded }: ListRowProps) {
  return item.kind === "thinking" ? (
    <RowBoundary envelope={thinkingText}>
      <ThinkingBlock text={thinkingText} live={live} />
    </RowBoundary>
  ) : (
    <RowBoundary envelope={item.envelope}>
      <RunEventRow envelope={item.envelope} rating={rating} onRecorded={onRecorded} />
    </RowBoundary>
  );
}, sameRow);

const itemSeq = (item: ListItem) => (item.kind === "thinking" ? item.seq : item.envelope.seq);

export const RunEventList = memo(function RunEventList({
  events,
  live,
  freshAfter,
  ratings,
  onRecorded,
  keyPrefix,
}: {
  events: readonly RunEventEnvelope[];
  live: boolean;
  freshAfter?: number;
  ratings: Ratings;
  onRecorded: (envelope: RunEventEnvelope) => void;
  keyPrefix: string;
}) {
  const [grouping] = useState(() => new EventGrouping(hasRow));
  const items = useMemo(() => grouping.itemsOf(events), [grouping, events]);
  const itemKey = useCallback(
    (item: ListItem) =>
      item.kind === "thinking" ? `${keyPrefix}t${item.seq}` : `${keyPrefix}${item.envelope.seq}`,
    [keyPrefix],
  );
  const last = items.length - 1;
  return (
    <WindowedList
      className="space-y-2"
      items={items}
      itemKey={itemKey}
      rowClassName={(item) =>
        item.kind === "event" && freshAfter !== undefined && item.envelope.seq > freshAfter
          ? "row-in"
          : undefined
      }
      renderItem={(item, index) => (
        <ListRow
          item={item}
          thinkingText={item.kind === "thinking" ? item.text : ""}
          live={live && index === last}
          rating={item.kind === "event" ? ratings.get(itemSeq(item)) : undefined}
          onRecorded={onRecorded}
        />
      )}
    />
  );
});
