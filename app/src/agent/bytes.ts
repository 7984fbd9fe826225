// Byte buffers gathered in pieces, as bodies arrive.

/** How many bytes `chunks` hold in all. */
export function byteCount(chunks: readonly Uint8Array[]): number {
  let total = 0;
  for (const chunk of chunks) total += chunk.byteLength;
  return total;
}

/**
 * The first `length` bytes of `chunks` (all of them by default) in one buffer: the first chunk
 * itself, or a view into it, when it holds them all; otherwise only those bytes are copied.
 */
export function joinedBytes(chunks: readonly Uint8Array[], length = byteCount(chunks)): Uint8Array {
  const first = chunks[0];
  if (first !== undefined && first.byteLength >= length)
    return first.byteLength === length ? first : first.subarray(0, length);
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    if (at >= length) break;
    const part = chunk.subarray(0, length - at);
    bytes.set(part, at);
    at += part.byteLength;
  }
  return bytes;
}
