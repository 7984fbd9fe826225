// Motion takes as the agent keeps them: the take file is the truth and its revision is the hash of
// its bytes, so a run's write of the file is a new revision as well. Saves are remembered by request
// id, so a repeated save gets its first answer, and the last 50 saves form the take's history.
import { createHash, randomUUID } from "node:crypto";
import { badRequest, conflict } from "../lib/http.ts";
import type { ProjectFiles } from "./project-files.ts";

export const HISTORY_LIMIT = 50;
const REMEMBERED_REQUESTS = 200;
/**
 * What the remembered save answers may hold in all, in bytes: each carries its whole take twice,
 * so at the largest takes a few of them are all that fit. The newest is always kept.
 */
const REMEMBERED_ANSWER_BYTES = 64 * 1024 * 1024;
/** Takes whose last read answer is kept; a large take's answer is several megabytes. */
const REMEMBERED_READS = 8;

export interface TakeAnswer {
  revision?: string;
  document?: unknown;
}

export interface SaveAnswer {
  revision: string;
  appliedRevision: string;
  document: unknown;
  event: { type: "fragment_update"; filePath: string; code: string };
}

export interface HistoryEntry {
  actor: string;
  at: string;
  summary: string;
  requestId: string;
  revision: string;
}

export interface SaveRequest {
  actor: string;
  requestId: string;
  path: string;
  revision?: string;
  document: unknown;
}

export const revisionOf = (bytes: Buffer | string) =>
  createHash("sha256").update(bytes).digest("hex").slice(0, 20);

/**
 * The take file: one line per top-level member and per track, shot or clip, written without
 * indentation inside them. Fully indented, a large take's file was nearly three times the size
 * of its data, and every save sends the file's new text to the editor.
 */
export function takeText(document: unknown): string {
  return takeParts(document).file.join("");
}

/**
 * The take file's text and the take's JSON text (as JSON.stringify writes it), as parts made from
 * one writing of each list item: a save writes the file and answers with both. Kept in parts and
 * written straight into bytes: joining a large take's texts into one cost more than writing them.
 */
export function takeParts(document: unknown): { file: string[]; json: string[] } {
  if (typeof document !== "object" || document === null || Array.isArray(document)) {
    const json = JSON.stringify(document);
    return { file: [json, "\n"], json: [json] };
  }
  const file: string[] = [];
  const json: string[] = [];
  for (const [name, value] of Object.entries(document)) {
    if (value === undefined || typeof value === "function") continue;
    const key = JSON.stringify(name);
    file.push(file.length === 0 ? "{\n  " : ",\n  ", key, ": ");
    json.push(json.length === 0 ? "{" : ",", key, ":");
    if (!Array.isArray(value) || value.length === 0) {
      const text = JSON.stringify(value);
      file.push(text);
      json.push(text);
      continue;
    }
    file.push("[");
    json.push("[");
    value.forEach((item: unknown, i) => {
      const text = JSON.stringify(item) ?? "null";
      file.push(i === 0 ? "\n    " : ",\n    ", text);
      json.push(i === 0 ? "" : ",", text);
    });
    file.push("\n  ]");
    json.push("]");
  }
  file.push(file.length === 0 ? "{}\n" : "\n}\n");
  json.push(json.length === 0 ? "{}" : "}");
  return { file, json };
}

/**
 * `parts` joined, as the parts of a JSON text holding the joined text. Each part is escaped on its
 * own: the parts come from JSON, which holds no lone surrogate, so no escape spans two parts.
 */
const quotedParts = (parts: readonly string[]) => [
  '"',
  ...parts.map((part) => JSON.stringify(part).slice(1, -1)),
  '"',
];

const trackCount = (value: unknown) =>
  typeof value === "object" && value !== null && Array.isArray((value as { tracks?: unknown }).tracks)
    ? (value as { tracks: unknown[] }).tracks.length
    : 0;

/** `before`: the track count of the take the save replaced, absent when there was none to read. */
function summaryOf(before: number | undefined, after: unknown): string {
  const lines = [`Saved the take with ${trackCount(after)} track(s).`];
  if (before !== undefined) lines.push(`Before: ${before} track(s).`);
  return lines.join("\n");
}

/** A read's answer, `{revision, document}`, as parts around the take's JSON parts. */
const readAnswerParts = (revision: string, json: readonly string[]) => [
  `{"revision":${JSON.stringify(revision)},"document":`,
  ...json,
  "}",
];

/**
 * The UTF-8 bytes of `parts` one after another. Each part is written where it goes: a large answer
 * joined into one text first was copied whole again to measure it and again to encode it. A part
 * of plain ASCII, as JSON mostly is, is the same in Latin-1, which is copied rather than encoded:
 * forty times as fast.
 */
function joinedBytes(parts: readonly string[]): Buffer {
  const lengths = parts.map((part) => Buffer.byteLength(part));
  const bytes = Buffer.allocUnsafe(lengths.reduce((sum, length) => sum + length, 0));
  let at = 0;
  parts.forEach((part, i) => {
    // UTF-8 takes one byte a character only for ASCII.
    bytes.write(part, at, lengths[i] === part.length ? "latin1" : "utf8");
    at += lengths[i];
  });
  return bytes;
}

export class TakeStore {
  /** The JSON bytes of each remembered save's answer, by take and request id. */
  private readonly answers = new Map<string, Buffer>();
  private answerBytes = 0;
  private readonly history = new Map<string, HistoryEntry[]>();
  /**
   * The track counts of the takes this store wrote, by revision: the history's summary of the next
   * save reads the count here instead of parsing the whole earlier file again.
   */
  private readonly writtenTracks = new Map<string, number>();
  /**
   * The last read answer of each take with its revision: the editor reads the take every three
   * seconds, and an unchanged take is answered without parsing and writing it out again. A save
   * leaves its text, made into bytes by the first read after it rather than during the save.
   */
  private readonly readAnswers = new Map<string, { revision: string; answer: Buffer | string[] }>();
  /** Test setting: the next save is followed at once by another editor's write. */
  supersedeNextSave = false;

  /** `answerLimit`: the bytes of save answers remembered in all. */
  constructor(
    private readonly files: ProjectFiles,
    private readonly answerLimit = REMEMBERED_ANSWER_BYTES,
  ) {}

  async read(root: string, path: string): Promise<TakeAnswer> {
    const bytes = await this.files.read(root, path);
    if (bytes === null) return {};
    return {
      revision: revisionOf(bytes),
      document: parseTake(bytes.toString("utf8")),
    };
  }

  /** `read`'s answer as JSON bytes. */
  async readJson(root: string, path: string): Promise<Buffer> {
    const file = await this.files.read(root, path);
    if (file === null) return Buffer.from("{}");
    const revision = revisionOf(file);
    const key = `${root}\n${path}`;
    const kept = this.readAnswers.get(key);
    if (kept?.revision === revision) {
      if (!Buffer.isBuffer(kept.answer)) kept.answer = joinedBytes(kept.answer);
      return kept.answer;
    }
    const bytes = joinedBytes(readAnswerParts(revision, takeParts(parseTake(file.toString("utf8"))).json));
    keepRecent(this.readAnswers, key, { revision, answer: bytes }, REMEMBERED_READS);
    return bytes;
  }

  /** `save`'s answer as JSON bytes; a repeated request gets the bytes of its first answer. */
  async saveJson(root: string, request: SaveRequest): Promise<Buffer> {
    const key = `${root}\n${request.path}\n${request.requestId}`;
    const earlier = this.answers.get(key);
    if (earlier !== undefined) return earlier;
    const bytes = await this.save(root, request);
    this.remember(key, bytes);
    return bytes;
  }

  /** Keeps `bytes` as the newest answer, dropping the oldest past the count or the bytes allowed. */
  private remember(key: string, bytes: Buffer) {
    this.answers.set(key, bytes);
    this.answerBytes += bytes.length;
    for (const [oldest, kept] of this.answers) {
      if (this.answers.size <= 1) break;
      if (this.answers.size <= REMEMBERED_REQUESTS && this.answerBytes <= this.answerLimit) break;
      this.answers.delete(oldest);
      this.answerBytes -= kept.length;
    }
  }

  /** The answer's JSON bytes, `SaveAnswer` with its members in order. */
  private async save(root: string, request: SaveRequest): Promise<Buffer> {
    const { file, json } = takeParts(request.document);
    // Encoded once for the write and the hash.
    const bytes = joinedBytes(file);
    // The save's base is checked on the file as the write finds it, so the take is read once.
    const { before: current } = await this.files.write(root, request.path, bytes, (before) => {
      if (request.revision !== (before === null ? undefined : revisionOf(before))) {
        throw conflict(
          "The take changed since it was read. Load the latest version and save again.",
          "stale_revision",
        );
      }
    });
    const appliedRevision = revisionOf(bytes);
    let revision = appliedRevision;
    if (this.supersedeNextSave) {
      this.supersedeNextSave = false;
      // Another editor writes the same take again, a byte apart.
      const other = joinedBytes([...file, "\n"]);
      await this.files.write(root, request.path, other, bytes);
      revision = revisionOf(other);
    }
    // No text from before the save in the event: the editor never reads it, and at the largest
    // takes it doubled an answer the page has to read whole before it can show the take as saved.
    // Written in parts, as JSON.stringify would write `SaveAnswer`, so the take's texts serve twice.
    const event = `{"type":"fragment_update","filePath":${JSON.stringify(request.path)},"code":`;
    const members = JSON.stringify({ revision, appliedRevision }).slice(0, -1);
    const answer = joinedBytes([
      members,
      ',"document":',
      ...json,
      ',"event":',
      event,
      ...quotedParts(file),
      "}}",
    ]);
    if (revision === appliedRevision) {
      // The next read answers the take as saved, without parsing the new file and writing it out.
      const read = readAnswerParts(revision, json);
      keepRecent(this.readAnswers, `${root}\n${request.path}`, { revision, answer: read }, REMEMBERED_READS);
    }
    // Past the check, the save's base is the revision it named.
    const base = request.revision;
    const replaced =
      base === undefined || current === null
        ? undefined
        : (this.writtenTracks.get(base) ?? tracksOf(parseTakeOrUndefined(current.toString("utf8"))));
    keepRecent(this.writtenTracks, appliedRevision, trackCount(request.document));
    this.record(root, request, appliedRevision, replaced);
    return answer;
  }

  entries(root: string, path: string): HistoryEntry[] {
    return [...(this.history.get(`${root}\n${path}`) ?? [])].reverse();
  }

  private record(root: string, request: SaveRequest, revision: string, before: number | undefined) {
    const key = `${root}\n${request.path}`;
    const list = this.history.get(key) ?? [];
    list.push({
      actor: request.actor,
      at: new Date().toISOString(),
      summary: summaryOf(before, request.document),
      requestId: request.requestId,
      revision,
    });
    this.history.set(key, list.slice(-HISTORY_LIMIT));
  }
}

function parseTake(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    throw badRequest("the take file is not JSON", "invalid_take");
  }
}

/** Sets `key` as the newest entry of `map`, which keeps only the most recent ones. */
function keepRecent<V>(map: Map<string, V>, key: string, value: V, limit = REMEMBERED_REQUESTS) {
  map.delete(key);
  map.set(key, value);
  if (map.size > limit) map.delete(map.keys().next().value as string);
}

/** The track count of a parsed earlier take; absent when it was not JSON. */
const tracksOf = (document: unknown) => (document === undefined ? undefined : trackCount(document));

function parseTakeOrUndefined(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** A new animation identity for an element. */
export const newMotionId = () => `motion-${randomUUID().slice(0, 8)}`;
