import { describe, expect, it } from "vitest";
import { wholeBuffer } from "../../../src/content3d/audition/auditionSession";

describe("wholeBuffer", () => {
  it("passes a view over its whole buffer without copying", () => {
    const bytes = new Uint8Array([1, 2, 3, 4]);
    expect(wholeBuffer(bytes)).toBe(bytes.buffer);
  });

  it.each([
    ["a view past the buffer's start", 2, 2],
    ["a view short of the buffer's end", 0, 3],
  ])("copies only the viewed bytes of %s", (_name, offset, length) => {
    const all = new Uint8Array([9, 8, 7, 6, 5]);
    const view = all.subarray(offset, offset + length);
    const buffer = wholeBuffer(view);
    expect(buffer).not.toBe(all.buffer);
    expect([...new Uint8Array(buffer)]).toEqual([...view]);
  });
});
