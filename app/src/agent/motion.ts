// Motion takes: reading, saving and binding a take's objects, its saved-edit history, timeline
// export and headset editing sessions. The take itself travels as the agent gives it; the motion
// editor checks it before use.
import { escaped, send } from "./endpoint";
import { isPlainRecord, outside, type OutsideRecord } from "./outside";
import { agentBytes, agentBytesUnlessSettled, agentJson } from "./request";
import { readRunEvent } from "./runReaders";
import type { RunEvent } from "./runs";

/** Opaque; only ever compared for equality. */
export type TakeRevision = string | number;

/** A take as the agent answers a read or a save. */
export interface TakeSnapshot {
  /** Absent while the take file does not exist. */
  document?: unknown;
  revision?: TakeRevision;
  /** Save answers only: the revision that this save produced. */
  appliedRevision?: TakeRevision;
  /** Save answers only: the take file's change. */
  event?: RunEvent;
}

export interface TakeApply {
  version: 1;
  actor: string;
  requestId: string;
  path: string;
  revision?: TakeRevision;
  document: unknown;
}

export interface TakeHistoryEntry {
  actor: string;
  at?: string;
  summary: string;
  requestId: string;
  revision?: TakeRevision;
}

export interface BindAnswer {
  id?: string;
  event?: RunEvent;
}

export interface TimelineExportAnswer {
  events: RunEvent[];
  [fact: string]: unknown;
}

export interface HeadsetSession {
  id?: string;
  url?: string;
  expiresAt?: string;
}

export function revisionOf(record: OutsideRecord, name: string): TakeRevision | undefined {
  const value = record.value(name);
  return typeof value === "string" || (typeof value === "number" && Number.isFinite(value))
    ? value
    : undefined;
}

function eventOf(record: OutsideRecord): RunEvent | undefined {
  return readRunEvent(record.value("event")) ?? undefined;
}

export function readTakeSnapshot(raw: unknown): TakeSnapshot {
  const record = outside(raw);
  const snapshot: TakeSnapshot = {};
  const document = record.value("document");
  if (document !== undefined && document !== null) snapshot.document = document;
  const revision = revisionOf(record, "revision");
  if (revision !== undefined) snapshot.revision = revision;
  const applied = revisionOf(record, "appliedRevision");
  if (applied !== undefined) snapshot.appliedRevision = applied;
  const event = eventOf(record);
  if (event !== undefined) snapshot.event = event;
  return snapshot;
}

function readHistoryEntry(raw: unknown): TakeHistoryEntry | undefined {
  const entry = outside(raw);
  const actor = entry.text("actor");
  if (actor === undefined) return undefined;
  return {
    actor,
    at: entry.text("at"),
    summary: entry.text("summary") ?? "",
    requestId: entry.text("requestId") ?? "",
    revision: revisionOf(entry, "revision"),
  };
}

export function readTakeHistory(raw: unknown): TakeHistoryEntry[] {
  return outside(raw).list("entries", readHistoryEntry);
}

function readEvents(record: OutsideRecord): RunEvent[] {
  return record.list("events", (item) => readRunEvent(item) ?? undefined);
}

/** An answer's text as JSON; an empty answer (204) is none. */
const parsedAnswer = (text: string): unknown => (text === "" ? undefined : JSON.parse(text));

const authoring = (id: string, rest: string) => `/projects/${escaped(id)}/authoring${rest}`;

// The answer bytes each read snapshot was made from: a poll that gets the same bytes again answers
// the snapshot it already has, so a large take is not decoded, parsed and checked on every poll.
const answerBytes = new WeakMap<TakeSnapshot, Uint8Array>();

/** Whether two answers hold the same bytes; compared four at a time where they allow it. */
export function sameBytes(a: Uint8Array | undefined, b: Uint8Array): boolean {
  if (a === undefined || a.length !== b.length) return false;
  const words = a.byteOffset % 4 === 0 && b.byteOffset % 4 === 0 ? a.length >> 2 : 0;
  if (words > 0) {
    const left = new Int32Array(a.buffer, a.byteOffset, words);
    const right = new Int32Array(b.buffer, b.byteOffset, words);
    for (let i = 0; i < words; i++) if (left[i] !== right[i]) return false;
  }
  for (let i = words * 4; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// The JSON text each saved take was sent as. A save's answer has no read text to compare the next
// poll with; when that poll carries the take as it was sent, only the rest of the answer is parsed.
const sentTexts = new WeakMap<object, string>();

/**
 * The members of an answer whose text is `before`, then a take's JSON text, then `after`: everything
 * else is parsed and `document` is left out. Undefined when the take does not stand there as the
 * answer's `document` (or cannot be told apart from another member).
 */
function membersAround(before: string, after: string): Record<string, unknown> | undefined {
  // A mark no answer can hold stands in for the document; it must land on `document` itself.
  const mark = `take ${crypto.randomUUID()}`;
  const markText = JSON.stringify(mark);
  let rest: unknown;
  try {
    rest = withLastMember(before, after, markText) ?? JSON.parse(`${before}${markText}${after}`);
  } catch {
    return undefined;
  }
  return isPlainRecord(rest) && outside(rest).value("document") === mark ? rest : undefined;
}

/** `membersAround` for an answer `text` that holds `sent`, a take's JSON text. */
function membersBesideDocument(text: string, sent: string): Record<string, unknown> | undefined {
  const at = text.indexOf(sent);
  return at < 0 ? undefined : membersAround(text.slice(0, at), text.slice(at + sent.length));
}

/** How much of an answer's start is searched for the take it carries back. */
const documentHeadLength = 4096;

/**
 * `membersAround` for an answer's `bytes` that hold the take as `sent`, found by its opening in the
 * answer's first bytes and compared byte for byte with the pieces it was sent as: only the rest of
 * the answer is decoded. Undefined when the take is not there.
 */
function membersBesideSentBytes(bytes: Uint8Array, sent: TakeJson): Record<string, unknown> | undefined {
  const decoder = new TextDecoder();
  const head = decoder.decode(bytes.subarray(0, documentHeadLength));
  const found = head.indexOf(sent.text.slice(0, 64));
  if (found < 0) return undefined;
  const at = new TextEncoder().encode(head.slice(0, found)).length;
  let end = at;
  for (const piece of sent.pieces) {
    if (!sameBytes(piece, bytes.subarray(end, end + piece.length))) return undefined;
    end += piece.length;
  }
  return membersAround(decoder.decode(bytes.subarray(0, at)), decoder.decode(bytes.subarray(end)));
}

const lastMemberStart = /^\s*,\s*("(?:[^"\\]|\\.)*")\s*:/;

/**
 * The record an answer makes with `markText` between `before` and `after`, when `after` is one last
 * member (a save's file text) closing the record; undefined otherwise. The last member's value is
 * parsed where it lies: copied into a text of its own, it cost as much again.
 */
function withLastMember(before: string, after: string, markText: string): unknown {
  const last = lastMemberStart.exec(after.slice(0, 4096));
  let stop = after.length;
  while (stop > 0 && /\s/.test(after[stop - 1])) stop--;
  if (last === null || after[stop - 1] !== "}") return undefined;
  let head: unknown;
  let name: unknown;
  let value: unknown;
  try {
    head = JSON.parse(`${before}${markText}}`);
    name = JSON.parse(last[1]);
    value = JSON.parse(after.slice(last[0].length, stop - 1));
  } catch {
    return undefined;
  }
  if (!isPlainRecord(head) || typeof name !== "string") return undefined;
  Object.defineProperty(head, name, { value, enumerable: true, writable: true, configurable: true });
  return head;
}

/** The snapshot of an answer's members besides its document, with `document` in its place. */
function snapshotWith(members: Record<string, unknown>, document: unknown): TakeSnapshot {
  return readTakeSnapshot({ ...members, document });
}

/**
 * The snapshot a read answer `text` makes when it holds `previous`'s document exactly as it was
 * sent, or undefined when it does not.
 */
function withSentDocument(previous: TakeSnapshot | undefined, text: string): TakeSnapshot | undefined {
  const document = previous?.document;
  const sent = typeof document === "object" && document !== null ? sentTexts.get(document) : undefined;
  if (sent === undefined) return undefined;
  const members = membersBesideDocument(text, sent);
  if (members === undefined) return undefined;
  const revision = revisionOf(outside(members), "revision");
  if (
    previous !== undefined &&
    revision !== undefined &&
    revision === previous.revision &&
    isTakeAtRevision(previous)
  )
    return previous;
  return snapshotWith(members, document);
}

/**
 * Whether a snapshot's document is the take at its revision: a read's is, and so is a save's that
 * produced the take's latest revision. A superseded save's answer names another editor's revision
 * with this editor's take, so the editor must never start from it.
 */
export function isTakeAtRevision(snapshot: TakeSnapshot): boolean {
  return snapshot.appliedRevision === undefined || snapshot.appliedRevision === snapshot.revision;
}

// Snapshots known as the take at their revision, whose unchanged revision spares reading the rest
// of the next answer.
const takeAtRevision = new WeakSet<TakeSnapshot>();

/** How much of a read answer's start is searched for its revision. */
const revisionHeadLength = 512;
const leadingRevisionPattern =
  /^\s*\{\s*"revision"\s*:\s*("(?:[^"\\]|\\.)*"|-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)\s*[,}]/;

/**
 * The revision an answer names as its first member, read from its opening bytes; undefined when
 * the answer does not begin with it.
 */
export function leadingRevision(head: Uint8Array): TakeRevision | undefined {
  const match = leadingRevisionPattern.exec(new TextDecoder().decode(head));
  if (match === null) return undefined;
  try {
    return revisionOf(outside({ revision: JSON.parse(match[1]) as unknown }), "revision");
  } catch {
    // Not JSON after all (a bad escape): the whole answer decides.
    return undefined;
  }
}

/**
 * `held`: the snapshot the caller holds, or how to get it. Got when the answer is in, so a save
 * answered while the read was out is what an unchanged answer is compared with.
 */
async function readTake(
  id: string,
  path: string,
  held?: TakeSnapshot | (() => TakeSnapshot | undefined),
): Promise<TakeSnapshot> {
  const heldNow = () => (typeof held === "function" ? held() : held);
  let unchanged: TakeSnapshot | undefined;
  // A take whose revision is unchanged is the same take: the rest of the answer is not read.
  const bytes = await agentBytesUnlessSettled(
    authoring(id, `/motion?path=${escaped(path)}`),
    revisionHeadLength,
    (head) => {
      unchanged = heldNow();
      const revision = unchanged && takeAtRevision.has(unchanged) ? unchanged.revision : undefined;
      return revision !== undefined && leadingRevision(head) === revision;
    },
  );
  if (bytes === undefined) return unchanged as TakeSnapshot;
  const previous = heldNow();
  if (previous !== undefined && sameBytes(answerBytes.get(previous), bytes)) return previous;
  const text = new TextDecoder().decode(bytes);
  const snapshot = withSentDocument(previous, text) ?? readTakeSnapshot(JSON.parse(text));
  answerBytes.set(snapshot, bytes);
  takeAtRevision.add(snapshot);
  return snapshot;
}

/** The answer of a save, known as the take at its revision when the save produced that revision. */
function saveAnswer(snapshot: TakeSnapshot): TakeSnapshot {
  if (snapshot.revision !== undefined && snapshot.revision === snapshot.appliedRevision)
    takeAtRevision.add(snapshot);
  return snapshot;
}

/** A take written out: its JSON text, and the same text as the UTF-8 pieces a save's body holds. */
export interface TakeJson {
  text: string;
  pieces: readonly Uint8Array<ArrayBuffer>[];
}

/**
 * A save's body, as the parts it is made of in order. The editor already holds the take written
 * out, and writing a large take out and encoding it again for each save costs more than the rest
 * of the request.
 */
export function takeApplyBody(request: TakeApply, document?: TakeJson): BlobPart[] {
  if (document === undefined) return [JSON.stringify(request)];
  const { document: _document, ...head } = request;
  return [`${JSON.stringify(head).slice(0, -1)},"document":`, ...document.pieces, "}"];
}

export const motionEndpoints = {
  /** The take; `held`, the snapshot held (or how to get it), is answered again when nothing changed. */
  read: readTake,
  save: (id: string, path: string, revision: TakeRevision | undefined, document: unknown) =>
    agentJson<unknown>(authoring(id, "/motion"), send("PUT", { path, revision, document })),
  /** `written`, when given, is the take written out, put into the body as it is. */
  apply: async (id: string, request: TakeApply, written?: TakeJson) => {
    // Handed to the browser as a blob of its parts: a large string body was joined, then copied
    // and encoded again on the page's thread as the request started.
    const bytes = await agentBytes(authoring(id, "/operations"), {
      method: "POST",
      body: new Blob(takeApplyBody(request, written), { type: "application/json" }),
    });
    const { document } = request;
    const sent = typeof document === "object" && document !== null ? document : undefined;
    // The answer carries the take back as it was sent: the sent object stands for it, unparsed.
    if (written !== undefined && sent !== undefined) {
      sentTexts.set(sent, written.text);
      const members = membersBesideSentBytes(bytes, written);
      if (members !== undefined) return saveAnswer(snapshotWith(members, sent));
    }
    return saveAnswer(readTakeSnapshot(parsedAnswer(new TextDecoder().decode(bytes))));
  },
  bind: async (id: string, source: string, signature: string): Promise<BindAnswer> => {
    const answer = outside(await agentJson(authoring(id, "/bind"), send("POST", { source, signature })));
    return { id: answer.text("id"), event: eventOf(answer) };
  },
  history: async (id: string, path: string) =>
    readTakeHistory(await agentJson(authoring(id, `/history?path=${escaped(path)}`))),
  export: async (
    id: string,
    request: Record<string, unknown>,
    path: string,
    revision: TakeRevision | undefined,
  ): Promise<TimelineExportAnswer> => {
    const raw = await agentJson(authoring(id, "/export"), send("POST", { ...request, path, revision }));
    return { ...(outside(raw).isRecord ? (raw as object) : {}), events: readEvents(outside(raw)) };
  },
  startHeadset: async (id: string, path: string): Promise<HeadsetSession> => {
    const answer = outside(await agentJson(authoring(id, "/headset"), send("POST", { path })));
    return { id: answer.text("id"), url: answer.text("url"), expiresAt: answer.text("expiresAt") };
  },
  syncHeadset: async (id: string, session: string, state: unknown): Promise<unknown[]> => {
    const answer = outside(
      await agentJson(authoring(id, `/headset/${escaped(session)}`), send("PUT", state)),
    );
    return answer.list("intents", (item) => (outside(item).isRecord ? item : undefined));
  },
  stopHeadset: (id: string, session: string) =>
    agentJson<void>(authoring(id, `/headset/${escaped(session)}`), send("DELETE")),
};

export const motionKeys = {
  document: (projectId: string, path: string) => ["motion-document", projectId, path] as const,
  history: (projectId: string, path: string) => ["motion-history", projectId, path] as const,
};
