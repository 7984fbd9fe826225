// What the agent panel derives from a run's events: file texts at a point, the context the model
// sees, the cost so far, ratings, and the grouping of reasoning into blocks.
import type { ContextPiece, EventOf, RunEventEnvelope } from "../agent/runs";
import { EventFold } from "./eventFold";

/** The file texts at a scrub point: newest text up to it, or the text before the first later change. */
export function fileSnapshotAt(events: readonly RunEventEnvelope[], point: number): Record<string, string> {
  // Keyed by the agent's paths: without a prototype, a file named `toString` or `__proto__` is just a file.
  const files: Record<string, string> = Object.create(null);
  const sorted = [...events].sort((a, b) => a.seq - b.seq);
  for (const { seq, event } of sorted) {
    if (event.type !== "fragment_update" || event.binary || event.filePath === undefined) continue;
    const path = event.filePath;
    if (seq <= point) {
      if (event.code !== undefined) files[path] = event.code;
    } else if (!Object.hasOwn(files, path) && event.before !== undefined) files[path] = event.before ?? "";
  }
  return files;
}

export interface ContextDigest {
  pieces: ContextPiece[];
  promptHash: string | null;
}

/** Context pieces by id in the order first seen, and the newest prompt hash. */
export interface ContextSums {
  byId: ReadonlyMap<string, ContextPiece>;
  promptHash: string | null;
}

export const noContext: ContextSums = { byId: new Map(), promptHash: null };

/** `sums` with the context events of `added` merged in: a later piece replaces an earlier one in its place. */
export function addContext(sums: ContextSums, added: readonly RunEventEnvelope[]): ContextSums {
  let byId: Map<string, ContextPiece> | null = null;
  let promptHash = sums.promptHash;
  for (const { event } of added) {
    if (event.type !== "context") continue;
    byId ??= new Map(sums.byId);
    for (const piece of event.pieces ?? []) byId.set(piece.id, piece);
    if (event.promptHash) promptHash = event.promptHash;
  }
  return byId ? { byId, promptHash } : sums;
}

/** The pieces shown of merged context: those of the user and other sources, not the engine's or template's. */
export function contextOf(sums: ContextSums): ContextDigest {
  const pieces = [...sums.byId.values()].filter((p) => p.source !== "engine" && p.source !== "template");
  return { pieces, promptHash: sums.promptHash };
}

/** Context pieces merged by id in event order (a later piece replaces an earlier one in its place). */
export function contextDigest(events: readonly RunEventEnvelope[]): ContextDigest {
  return contextOf(addContext(noContext, events));
}

export interface CostDigest {
  cost: number;
  /** Percentage of prompt tokens served from the provider's cache, or null when no prompt tokens. */
  cacheShare: number | null;
  subscription: boolean;
}

export interface CostSums {
  cost: number;
  cacheRead: number;
  promptTokens: number;
  subscription: boolean;
}

export const noCost: CostSums = { cost: 0, cacheRead: 0, promptTokens: 0, subscription: false };

/** `sums` with the usage and sessions of `added` counted in. */
export function addCost(sums: CostSums, added: readonly RunEventEnvelope[]): CostSums {
  let { cost, cacheRead, promptTokens, subscription } = sums;
  let changed = false;
  for (const { event } of added) {
    if (event.type === "usage") {
      const usage = event.usage;
      cost += usage.costUsd ?? 0;
      cacheRead += usage.cacheRead ?? 0;
      promptTokens += (usage.input ?? 0) + (usage.cacheRead ?? 0) + (usage.cacheWrite ?? 0);
      changed = true;
    } else if (event.type === "session" && event.model?.startsWith("claude-subscription/")) {
      subscription = true;
      changed = true;
    }
  }
  return changed ? { cost, cacheRead, promptTokens, subscription } : sums;
}

export function costOf({ cost, cacheRead, promptTokens, subscription }: CostSums): CostDigest {
  return {
    cost,
    cacheShare: promptTokens > 0 ? Math.round((100 * cacheRead) / promptTokens) : null,
    subscription,
  };
}

export function costDigest(events: readonly RunEventEnvelope[]): CostDigest {
  return costOf(addCost(noCost, events));
}

export type FeedbackEnvelope = RunEventEnvelope & { event: EventOf<"feedback"> };

export type Ratings = ReadonlyMap<number, FeedbackEnvelope>;

export const noRatings: Ratings = new Map();

/** `ratings` with the `feedback` events of `added`: the newest for each rated `seq`. */
export function addRatings(ratings: Ratings, added: readonly RunEventEnvelope[]): Ratings {
  let next: Map<number, FeedbackEnvelope> | null = null;
  for (const envelope of added)
    if (envelope.event.type === "feedback" && envelope.event.targetSeq !== undefined) {
      next ??= new Map(ratings);
      next.set(envelope.event.targetSeq, envelope as FeedbackEnvelope);
    }
  return next ?? ratings;
}

/** The newest `feedback` event for each rated `seq`. */
export function ratingsByTarget(events: readonly RunEventEnvelope[]): Ratings {
  return addRatings(noRatings, events);
}

/** Whether a run changed text files, and binary ones. */
export interface FileChanges {
  text: boolean;
  binary: boolean;
}

export const noFileChanges: FileChanges = { text: false, binary: false };

export function addFileChanges(changes: FileChanges, added: readonly RunEventEnvelope[]): FileChanges {
  let { text, binary } = changes;
  for (const { event } of added)
    if (event.type === "fragment_update") {
      if (event.binary) binary = true;
      else text = true;
    }
  return text === changes.text && binary === changes.binary ? changes : { text, binary };
}

export type ListItem =
  { kind: "thinking"; seq: number; text: string } | { kind: "event"; envelope: RunEventEnvelope };

const invisibleKinds = new Set(["text_delta", "usage", "run_state"]);

/** Reasoning joined into blocks, and the index of the block the next reasoning extends (else -1). */
interface Grouped {
  readonly items: readonly ListItem[];
  readonly open: number;
}

const ungrouped: Grouped = { items: [], open: -1 };

/** `grouped` with the events of `added`: an event item is kept only when `shown` holds for its event. */
function addGrouped(
  grouped: Grouped,
  added: readonly RunEventEnvelope[],
  shown: (envelope: RunEventEnvelope) => boolean,
): Grouped {
  const items = grouped.items.slice();
  let open = grouped.open;
  for (const envelope of added) {
    const event = envelope.event;
    if (event.type === "thinking_delta") {
      const delta = event.delta ?? "";
      const block = items[open];
      if (block?.kind === "thinking") items[open] = { ...block, text: block.text + delta };
      else {
        open = items.length;
        items.push({ kind: "thinking", seq: envelope.seq, text: delta });
      }
    } else if (!invisibleKinds.has(event.type)) {
      open = -1;
      if (shown(envelope)) items.push({ kind: "event", envelope });
    }
  }
  return { items, open };
}

/** Joins each stretch of reasoning into one item; events that are never shown do not break a stretch. */
export function groupEvents(events: readonly RunEventEnvelope[]): ListItem[] {
  return [...addGrouped(ungrouped, events, () => true).items];
}

/**
 * The items of a run's events, kept in step with them as they grow: events appended since the last
 * call are grouped on their own and the earlier items are kept as they are, so an event that
 * arrives costs the same however long the run is. Events that do not extend the last ones (another
 * run, an event put before earlier ones, a shorter scrub) are grouped afresh. Reasoning is joined
 * into blocks as by `groupEvents`; an event item is kept only when `shown` holds for its event.
 */
export class EventGrouping {
  private readonly fold: EventFold<Grouped>;

  constructor(shown: (envelope: RunEventEnvelope) => boolean = () => true) {
    this.fold = new EventFold(ungrouped, (grouped, added) => addGrouped(grouped, added, shown));
  }

  itemsOf(events: readonly RunEventEnvelope[]): readonly ListItem[] {
    return this.fold.of(events).items;
  }
}

export function wordCount(text: string): number {
  const trimmed = text.trim();
  return trimmed === "" ? 0 : trimmed.split(/\s+/).length;
}
