import { describe, expect, it } from "vitest";
import { takeJson, takeJsonText } from "../../../src/motion/editor/takeJson";
import { doc, key, track } from "../fixtures";

const joined = (pieces: readonly Uint8Array[]) => {
  const all = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
  let at = 0;
  for (const piece of pieces) {
    all.set(piece, at);
    at += piece.length;
  }
  return all;
};

describe("a take written out from kept pieces", () => {
  const sparse: unknown[] = [1];
  sparse[2] = { a: 1 };
  it.each<[string, unknown]>([
    ["a take", doc({ tracks: [track("ball", "opacity", [key(0, 1), key(50, 0)])] })],
    ["empty lists", { version: 1, tracks: [], shots: [] }],
    ["members JSON leaves out", { a: undefined, b: () => 1, tracks: [{ c: undefined }], d: 2 }],
    ["only members JSON leaves out", { a: undefined }],
    ["list items that are not records", { tracks: [1, "two", null, undefined, () => 3, [4, { e: 5 }]] }],
    ["holes in a list", { tracks: sparse }],
    [
      "items and members with their own JSON",
      { t: { toJSON: () => "x" }, tracks: [{ toJSON: () => undefined }] },
    ],
    ["a list with its own JSON", { tracks: Object.assign([{ a: 1 }], { toJSON: () => "list" }) }],
    ["text beyond ASCII", { "naïve 名": [{ note: 'say "hi" 🎬\n\u2028' }], tail: "é" }],
    ["not a record", [{ a: 1 }, 2]],
    ["a record with its own JSON", { toJSON: () => ({ tracks: [] }) }],
    ["a text", "take"],
    ["null", null],
  ])("matches JSON.stringify for %s, as text and as bytes", (_case, document) => {
    const text = JSON.stringify(document) ?? "";
    expect(takeJsonText(document)).toBe(text);
    const written = takeJson(document);
    expect(written.text).toBe(text);
    expect([...joined(written.pieces)]).toEqual([...new TextEncoder().encode(text)]);
  });

  it("writes out again only the items an edit replaced", () => {
    const written: string[] = [];
    const item = (name: string) => ({ toJSON: () => (written.push(name), name) });
    const [a, b, c] = [item("a"), item("b"), item("c")];
    const before = { durationFrames: 10, tracks: [a, b], shots: [c] };
    takeJson(before);
    expect(written).toEqual(["a", "b", "c"]);
    const b2 = item("b2");
    const after = { ...before, durationFrames: 11, tracks: [a, b2] };
    expect(takeJson(after).text).toBe('{"durationFrames":11,"tracks":["a","b2"],"shots":["c"]}');
    // b2 once: its text is kept from the first call for the bytes of the second.
    expect(written).toEqual(["a", "b", "c", "b2"]);
  });
});
