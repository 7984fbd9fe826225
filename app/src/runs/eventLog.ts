// Recording a run's events exactly once, in `seq` order.
import type { RunEventEnvelope } from "../agent/runs";

/** The run whose events are accepted and the `seq` numbers already recorded for it. */
export interface SeenRecord {
  runId: string | null;
  sequences: Set<number>;
}

export function seenRecord(runId: string | null, events: readonly RunEventEnvelope[] = []): SeenRecord {
  return { runId, sequences: new Set(events.map((envelope) => envelope.seq)) };
}

/**
 * Accepts an envelope of the seen run whose `seq` is new, adding the `seq` to the record.
 * Envelopes of another run, and repeated ones, are refused.
 */
export function acceptEnvelope(seen: SeenRecord, envelope: RunEventEnvelope): boolean {
  if (envelope.runId !== seen.runId || seen.sequences.has(envelope.seq)) return false;
  seen.sequences.add(envelope.seq);
  return true;
}

/**
 * Puts the envelope in its place in the list: appended when it is newer than the last one (no
 * search), otherwise before the first event with a greater `seq`.
 */
export function insertInOrder(events: RunEventEnvelope[], envelope: RunEventEnvelope): void {
  const last = events[events.length - 1];
  if (!last || last.seq < envelope.seq) {
    events.push(envelope);
    return;
  }
  const index = events.findIndex((existing) => existing.seq > envelope.seq);
  if (index < 0) events.push(envelope);
  else events.splice(index, 0, envelope);
}

/**
 * Whether a file change is older than one already applied for the same file: a late
 * `fragment_update` is kept in the list but must not overwrite newer text.
 */
export function isStaleFragment(events: readonly RunEventEnvelope[], envelope: RunEventEnvelope): boolean {
  const event = envelope.event;
  if (event.type !== "fragment_update" || event.filePath === undefined) return false;
  return events.some(
    (other) =>
      other.seq > envelope.seq &&
      other.event.type === "fragment_update" &&
      other.event.filePath === event.filePath,
  );
}
