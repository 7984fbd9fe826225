// Reading the agent's run records leniently: every event member by its type (a wrong type counts as
// absent), lists item by item, and an envelope or event that cannot be placed at all is left out, so
// that one odd event never stops a run from opening or its stream from flowing.
import { isPlainRecord, listOf, outside, textOf, type OutsideRecord } from "./outside";
import {
  feedbackRatings,
  type ContextPiece,
  type FeedbackRating,
  type MemoryItem,
  type RevertResult,
  type Run,
  type RunEvent,
  type RunEventEnvelope,
  type RunFeedbackAnswer,
  type RunSummary,
} from "./runs";

function readPiece(raw: unknown): ContextPiece | undefined {
  const piece = outside(raw);
  // Pieces are merged by id; one without an id cannot take its place among the others.
  const id = piece.text("id");
  if (id === undefined) return undefined;
  return {
    id,
    source: piece.text("source"),
    label: piece.text("label"),
    tokens: piece.number("tokens"),
    reason: piece.text("reason"),
    content: piece.text("content"),
  };
}

function readMemoryItem(raw: unknown): MemoryItem | undefined {
  const item = outside(raw);
  if (!item.isRecord) return undefined;
  return { scope: item.text("scope"), kind: item.text("kind"), title: item.text("title") };
}

function readRating(value: unknown): FeedbackRating | undefined {
  return feedbackRatings.find((rating) => rating === value);
}

/** The text before a change: a text, or null for a file the change created; else absent. */
function readBefore(event: OutsideRecord): string | null | undefined {
  const before = event.value("before");
  return before === null ? null : textOf(before);
}

/** One event, read member by member; null for a value that is no event of a known kind. */
export function readRunEvent(raw: unknown): RunEvent | null {
  const e = outside(raw);
  const type = e.text("type");
  switch (type) {
    case "run_state":
      return { type, state: e.text("state") };
    case "context":
      return { type, pieces: e.list("pieces", readPiece), promptHash: e.text("promptHash") };
    case "session":
      return { type, engine: e.text("engine"), model: e.text("model"), tools: e.texts("tools") };
    case "text":
      return { type, text: e.text("text") };
    case "text_delta":
      return { type };
    case "thinking_delta":
      return { type, delta: e.text("delta") };
    case "tool_call": {
      const args = e.value("args");
      return { type, name: e.text("name"), args: isPlainRecord(args) ? args : {} };
    }
    case "tool_result":
      return { type, name: e.text("name"), isError: e.boolean("isError"), summary: e.text("summary") };
    case "approval_required":
      return {
        type,
        toolCallId: e.text("toolCallId"),
        name: e.text("name"),
        risk: e.text("risk"),
        preview: e.text("preview"),
      };
    case "approval_resolved":
      return { type, toolCallId: e.text("toolCallId") };
    case "decision_made":
      return {
        type,
        toolCallId: e.text("toolCallId"),
        summary: e.text("summary"),
        applied: e.boolean("applied"),
        provider: e.text("provider"),
        confidenceSource: e.text("confidenceSource"),
        point: e.text("point"),
      };
    case "fast":
      return {
        type,
        kind: e.text("kind"),
        ok: e.boolean("ok"),
        credits: e.number("credits"),
        ms: e.number("ms"),
        note: e.text("note"),
      };
    case "confidential":
      return {
        type,
        ok: e.boolean("ok"),
        host: e.text("host"),
        certificate: e.text("certificate"),
        proofs: e.texts("proofs"),
        model: e.text("model"),
        sats: e.number("sats"),
        ms: e.number("ms"),
        note: e.text("note"),
      };
    case "payment": {
      const judge = e.record("judge");
      return {
        type,
        outcome: e.text("outcome"),
        usd: e.number("usd"),
        host: e.text("host"),
        by: e.text("by"),
        reason: e.text("reason"),
        need: e.text("need"),
        judge: judge.isRecord
          ? {
              provider: judge.text("provider"),
              source: judge.text("source"),
              answers: judge.record("answers").textEntries(),
            }
          : undefined,
      };
    }
    case "reverted":
      return { type, files: e.texts("files") };
    case "fragment_update":
      return {
        type,
        filePath: e.text("filePath"),
        code: e.text("code"),
        before: readBefore(e),
        binary: e.boolean("binary"),
      };
    case "memory_saved":
      return { type, scope: e.text("scope"), items: e.list("items", readMemoryItem) };
    case "memory_recalled":
      return { type, items: e.list("items", readMemoryItem), afterFailure: e.boolean("afterFailure") };
    case "usage": {
      const usage = e.record("usage");
      return {
        type,
        usage: {
          costUsd: usage.number("costUsd"),
          input: usage.number("input"),
          cacheRead: usage.number("cacheRead"),
          cacheWrite: usage.number("cacheWrite"),
        },
      };
    }
    case "guardrail":
      return { type, kind: e.text("kind"), detail: e.text("detail"), action: e.text("action") };
    case "verification":
      return {
        type,
        kind: e.text("kind"),
        pass: e.boolean("pass"),
        attempt: e.number("attempt"),
        summary: e.text("summary"),
        screenshot: e.boolean("screenshot"),
        baseline: e.boolean("baseline"),
      };
    case "error":
      return { type, message: e.text("message") };
    case "completion":
      return { type, status: e.text("status"), summary: e.text("summary") };
    case "feedback":
      return { type, targetSeq: e.number("targetSeq"), rating: readRating(e.value("rating")) };
    default:
      return null;
  }
}

/** An envelope; null when it has no `seq` to order it by or its event is unreadable. */
export function readRunEnvelope(raw: unknown): RunEventEnvelope | null {
  const envelope = outside(raw);
  const seq = envelope.number("seq");
  const event = readRunEvent(envelope.value("event"));
  if (seq === undefined || event === null) return null;
  return { runId: envelope.text("runId") ?? "", seq, ts: envelope.number("ts") ?? 0, event };
}

/** An event stream's `data:` text; null when it is not JSON or not an envelope. */
export function parseRunEnvelope(data: string): RunEventEnvelope | null {
  try {
    return readRunEnvelope(JSON.parse(data));
  } catch {
    return null;
  }
}

function readEnvelopes(raw: unknown): RunEventEnvelope[] {
  return listOf(raw, (item) => readRunEnvelope(item) ?? undefined);
}

/** A run; `id` stands in when the answer names none. */
export function readRun(raw: unknown, id: string): Run {
  const run = outside(raw);
  return {
    id: run.text("id") ?? id,
    state: run.text("state") ?? null,
    events: readEnvelopes(run.value("events")),
  };
}

function readRunSummary(raw: unknown): RunSummary | undefined {
  const run = outside(raw);
  const id = run.text("id");
  if (id === undefined) return undefined;
  return {
    id,
    prompt: run.text("prompt") ?? "",
    createdAt: run.number("createdAt") ?? 0,
    state: run.text("state") ?? "",
  };
}

export function readRunSummaries(raw: unknown): RunSummary[] {
  return listOf(raw, readRunSummary);
}

export function readRevertResult(raw: unknown): RevertResult {
  const result = outside(raw);
  return {
    restored: result.texts("restored"),
    deleted: result.texts("deleted"),
    unknown: result.texts("unknown"),
    conflicts: result.texts("conflicts"),
  };
}

export function readFeedbackAnswer(raw: unknown): RunFeedbackAnswer {
  const answer = outside(raw);
  return { event: readRunEnvelope(answer.value("event")), payload: answer.value("payload") };
}
