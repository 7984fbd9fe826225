import { describe, expect, it } from "vitest";
import { joinedBytes } from "../../src/agent/bytes";

const bytes = (...values: number[]) => Uint8Array.from(values);

describe("joinedBytes", () => {
  it.each([
    { chunks: [], length: undefined, joined: [] },
    { chunks: [bytes(1, 2, 3)], length: undefined, joined: [1, 2, 3] },
    { chunks: [bytes(1, 2), bytes(3), bytes(4, 5)], length: undefined, joined: [1, 2, 3, 4, 5] },
    { chunks: [bytes(1, 2), bytes(3), bytes(4, 5)], length: 4, joined: [1, 2, 3, 4] },
    { chunks: [bytes(1, 2), bytes(3), bytes(4, 5)], length: 2, joined: [1, 2] },
    { chunks: [bytes(1, 2, 3), bytes(4)], length: 1, joined: [1] },
    { chunks: [bytes(), bytes(1), bytes(), bytes(2)], length: undefined, joined: [1, 2] },
  ])("joins $chunks.length chunks to $length bytes", ({ chunks, length, joined }) => {
    expect([...joinedBytes(chunks, length)]).toEqual(joined);
  });

  it("answers the one chunk that holds every byte asked for without a copy", () => {
    const only = bytes(1, 2, 3);
    expect(joinedBytes([only])).toBe(only);
    const head = joinedBytes([only, bytes(4)], 2);
    expect(head.buffer).toBe(only.buffer);
  });
});
