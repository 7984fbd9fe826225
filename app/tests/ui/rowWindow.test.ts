import { describe, expect, it } from "vitest";
import { rowOffsets, rowSpan } from "../../src/ui/rowWindow";

// Ten rows of 10 px, then one of 100 px: the list is 200 px high.
const offsets = rowOffsets(11, (index) => (index === 10 ? 100 : 10));

describe("rowSpan", () => {
  it.each([
    ["the first rows", 0, 25, 0, { start: 0, end: 3, before: 0, after: 170 }],
    ["the middle with a margin", 40, 60, 10, { start: 3, end: 8, before: 30, after: 120 }],
    ["a view inside the tall last row", 120, 150, 0, { start: 10, end: 11, before: 100, after: 0 }],
    ["the end, with the margin reaching back", 150, 200, 60, { start: 9, end: 11, before: 90, after: 0 }],
    [
      "a view past the end still draws the last row",
      500,
      600,
      0,
      { start: 10, end: 11, before: 100, after: 0 },
    ],
    [
      "a view above the start draws the first row",
      -300,
      -100,
      0,
      { start: 0, end: 1, before: 0, after: 190 },
    ],
  ])("%s", (_, top, bottom, margin, span) => {
    expect(rowSpan(offsets, top, bottom, margin)).toEqual(span);
  });

  it("draws nothing for an empty list", () => {
    expect(
      rowSpan(
        rowOffsets(0, () => 10),
        0,
        100,
        10,
      ),
    ).toEqual({ start: 0, end: 0, before: 0, after: 0 });
  });

  it("keeps the drawn rows and the space for the rest equal to the whole list", () => {
    const uneven = rowOffsets(500, (index) => 8 + (index % 7) * 3);
    for (const top of [0, 333, 1500, 4000, 9000]) {
      const span = rowSpan(uneven, top, top + 400, 100);
      const drawn = uneven[span.end] - uneven[span.start];
      expect(span.before + drawn + span.after).toBe(uneven[500]);
    }
  });
});
