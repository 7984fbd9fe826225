// Small helpers shared by the endpoint modules.
import { TextRuns } from "./textRuns";

/** A path parameter or query value, escaped as a URI component. */
export const escaped = encodeURIComponent;

/** Request options with a method and, when given, a JSON body (absent members are left out). */
export function send(method: "POST" | "PUT" | "PATCH" | "DELETE", body?: unknown): RequestInit {
  return body === undefined ? { method } : { method, body: JSON.stringify(body) };
}

/** The runs of the large texts that the blob bodies sent: a file is saved again and again. */
const sentTextRuns = new TextRuns();

/**
 * Request options with a JSON body handed to the browser as a blob: a body of a large text is then
 * taken in once, where a string body is copied again on the page's thread as the request starts.
 * Large texts go in as blobs of runs of lines, each made once while bodies go on sending it.
 */
export function sendAsBlob(method: "PUT" | "PATCH", body: unknown): RequestInit {
  sentTextRuns.nextBody();
  const parts = jsonParts(body, [], (text, parts) => sentTextRuns.write(text, parts));
  return { method, body: new Blob(parts, { type: "application/json" }) };
}

/**
 * `value`'s JSON text as `JSON.stringify` writes it, in parts: each member of a plain record is
 * written on its own. A large text written inside a record made a text the browser took several
 * times longer to encode and copy than the same text written by itself. `writeText`, when given,
 * adds each text member's JSON parts.
 */
export function jsonParts(
  value: unknown,
  parts: BlobPart[] = [],
  writeText?: (text: string, parts: BlobPart[]) => void,
): BlobPart[] {
  if (typeof value === "string" && writeText) {
    writeText(value, parts);
    return parts;
  }
  const record = value as { toJSON?: unknown } | null;
  const plain =
    typeof value === "object" &&
    record !== null &&
    Object.getPrototypeOf(record) === Object.prototype &&
    record.toJSON === undefined;
  if (!plain) {
    parts.push(JSON.stringify(value));
    return parts;
  }
  let separator = "{";
  for (const [name, member] of Object.entries(record)) {
    if (member === undefined || typeof member === "function" || typeof member === "symbol") continue;
    parts.push(`${separator}${JSON.stringify(name)}:`);
    jsonParts(member, parts, writeText);
    separator = ",";
  }
  parts.push(separator === "{" ? "{}" : "}");
  return parts;
}

/** Copies the named members of `source` in the given order, leaving out those that are undefined. */
export function ordered<T extends object>(source: T, order: readonly (keyof T)[]): T {
  const out: Partial<T> = {};
  for (const key of order) if (source[key] !== undefined) out[key] = source[key];
  return out as T;
}
