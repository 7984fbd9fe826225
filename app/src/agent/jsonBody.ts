// A JSON request body written as UTF-8 bytes. A large text that arrives as its UTF-8 bytes goes into
// a JSON string member as they are, escaped where needed, without becoming a string first; the body
// is byte for byte the UTF-8 of what `JSON.stringify` gives for the same text.

const encoder = new TextEncoder();

// What each byte becomes inside a JSON string: 0 itself; 1 a backslash and itself (" and \); 2 a
// backslash and a letter; 3 \u00 and two hex digits (the other control characters). A byte of 128
// or more is part of a character JSON.stringify leaves as it is.
const kinds = new Uint8Array(256);
const letters = new Map([
  [8, 98],
  [9, 116],
  [10, 110],
  [12, 102],
  [13, 114],
]);
for (let byte = 0; byte < 32; byte += 1) kinds[byte] = letters.has(byte) ? 2 : 3;
kinds[34] = 1;
kinds[92] = 1;
const grownBy = [0, 1, 1, 5];
const hex = encoder.encode("0123456789abcdef");

/** How many bytes `bytes` take inside a JSON string. */
function escapedLength(bytes: Uint8Array): number {
  let length = bytes.length;
  for (let i = 0; i < bytes.length; i += 1) length += grownBy[kinds[bytes[i]]];
  return length;
}

/**
 * Writes `bytes` escaped into `out` so that they end at `end`, from the last byte back: `out` may be
 * the memory `bytes` stand in, as long as the writing starts no earlier than they do.
 */
function writeEscapedBack(bytes: Uint8Array, out: Uint8Array, end: number): void {
  let at = end;
  for (let i = bytes.length - 1; i >= 0; i -= 1) {
    const byte = bytes[i];
    const kind = kinds[byte];
    if (kind === 0) {
      out[--at] = byte;
    } else if (kind === 1) {
      out[--at] = byte;
      out[--at] = 92;
    } else if (kind === 2) {
      out[--at] = letters.get(byte)!;
      out[--at] = 92;
    } else {
      at -= 6;
      out.set([92, 117, 48, 48, hex[byte >> 4], hex[byte & 15]], at);
    }
  }
}

/** A piece of a string member's value: a text, or a text given as its UTF-8 bytes. */
export type TextPiece = string | Uint8Array;

/**
 * The body `{"<name>":<value>,…,"<last>":"<pieces>"}` as UTF-8 bytes: the members before the last
 * as `JSON.stringify` writes them, the last a text made of the pieces in turn. The byte pieces must
 * be whole UTF-8 (no character split between two pieces). With `reuse`, the body is built in the
 * memory of the one byte piece when its buffer has room (the caller hands that buffer over; the
 * piece is overwritten), so a large text is not laid out a second time.
 */
export function jsonBodyBytes(
  members: Readonly<Record<string, unknown>>,
  last: string,
  pieces: readonly TextPiece[],
  reuse = false,
): Uint8Array<ArrayBuffer> {
  // Each part's bytes, and where and how long it is in the body once escaped.
  const parts: { bytes: Uint8Array; start: number; length: number }[] = [];
  let total = 0;
  const add = (bytes: Uint8Array, length: number) => {
    parts.push({ bytes, start: total, length });
    total += length;
  };
  const encoded = (text: string) => {
    const bytes = encoder.encode(text);
    add(bytes, bytes.length);
  };
  encoded(JSON.stringify({ ...members, [last]: "" }).slice(0, -'"}'.length));
  for (const piece of pieces) {
    if (typeof piece === "string") encoded(JSON.stringify(piece).slice(1, -1));
    else add(piece, escapedLength(piece));
  }
  encoded('"}');
  const large = parts.filter((part) => pieces.includes(part.bytes));
  const reused = reuse && large.length === 1 ? large[0] : undefined;
  const fits =
    reused !== undefined &&
    reused.bytes.buffer.byteLength >= total &&
    reused.bytes.byteOffset <= reused.start;
  const out = fits ? new Uint8Array(reused.bytes.buffer as ArrayBuffer, 0, total) : new Uint8Array(total);
  // The part written in place goes first, before anything is written over where it stood.
  const order = fits ? [reused, ...parts.filter((part) => part !== reused)] : parts;
  for (const { bytes, start, length } of order) {
    if (bytes.length === length) out.set(bytes, start);
    else writeEscapedBack(bytes, out, start + length);
  }
  return out;
}
