// A take's JSON text, exactly as JSON.stringify writes it, made from kept pieces: each item of the
// take's lists (tracks, shots, clips) is written out once, as text and, for a save's body, as
// UTF-8 bytes. Edits copy what they change and keep every other item as it was, so after an edit
// only the changed items are written out again; a take of 100,000 keys was written out and encoded
// whole for every change and every save.
import type { TakeJson } from "../../agent/motion";

/** A literal run of the text, or a list item whose text is kept. */
type Segment = string | object;

const itemTexts = new WeakMap<object, string>();
const itemBytes = new WeakMap<object, Uint8Array<ArrayBuffer>>();
const encoder = new TextEncoder();

const ownJson = (value: object) => typeof (value as { toJSON?: unknown }).toJSON === "function";

/** The take's text in segments; anything but a plain record is one literal. */
function segmentsOf(document: unknown): Segment[] {
  if (typeof document !== "object" || document === null || Array.isArray(document) || ownJson(document))
    return [JSON.stringify(document) ?? ""];
  const record = document as Record<string, unknown>;
  const segments: Segment[] = [];
  let literal = "{";
  let first = true;
  for (const name of Object.keys(record)) {
    const value = record[name];
    const list = Array.isArray(value) && !ownJson(value) ? (value as unknown[]) : undefined;
    const text = list === undefined ? JSON.stringify(value) : "";
    // JSON leaves out members it cannot write (undefined, functions).
    if (text === undefined) continue;
    literal += `${first ? "" : ","}${JSON.stringify(name)}:`;
    first = false;
    if (list === undefined) {
      literal += text;
      continue;
    }
    literal += "[";
    // Holes are written as null, as JSON does: indexed, not `forEach`, which skips them.
    for (let i = 0; i < list.length; i++) {
      if (i > 0) literal += ",";
      const item = list[i];
      if (typeof item === "object" && item !== null) {
        segments.push(literal, item);
        literal = "";
      } else {
        literal += JSON.stringify(item) ?? "null";
      }
    }
    literal += "]";
  }
  segments.push(`${literal}}`);
  return segments;
}

function itemText(item: object): string {
  let text = itemTexts.get(item);
  if (text === undefined) {
    text = JSON.stringify(item) ?? "null";
    itemTexts.set(item, text);
  }
  return text;
}

function itemUtf8(item: object): Uint8Array<ArrayBuffer> {
  let bytes = itemBytes.get(item);
  if (bytes === undefined) {
    bytes = encoder.encode(itemText(item));
    itemBytes.set(item, bytes);
  }
  return bytes;
}

/** The take's JSON text: `JSON.stringify(document)`. */
export function takeJsonText(document: unknown): string {
  return segmentsOf(document)
    .map((segment) => (typeof segment === "string" ? segment : itemText(segment)))
    .join("");
}

/** The take's JSON text with the same text as UTF-8 pieces, for a save's body. */
export function takeJson(document: unknown, text = takeJsonText(document)): TakeJson {
  const pieces: Uint8Array<ArrayBuffer>[] = [];
  for (const segment of segmentsOf(document)) {
    if (typeof segment !== "string") pieces.push(itemUtf8(segment));
    else if (segment !== "") pieces.push(encoder.encode(segment));
  }
  return { text, pieces };
}
