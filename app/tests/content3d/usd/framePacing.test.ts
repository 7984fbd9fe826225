import { describe, expect, it } from "vitest";
import { framePacing } from "../../../src/content3d/usd/framePacing";

/** Draws frames of the given lengths (ms) on a fake clock and asks readiness at offsets after the last one. */
function afterFrames(lengths: number[], offsets: number[]) {
  let time = 1000;
  const pacing = framePacing(() => time);
  for (const length of lengths) {
    const done = pacing.started();
    time += length;
    done();
  }
  const end = time;
  return offsets.map((offset) => {
    time = end + offset;
    return pacing.ready();
  });
}

describe("framePacing", () => {
  it.each([
    ["before any frame", [], [0], [true]],
    ["after a cheap frame", [2], [0], [true]],
    ["after a frame just within a long task's length", [50], [0], [true]],
    ["after a frame just past a long task's length", [51], [0, 50, 51], [false, false, true]],
    ["after a frame of 3 s on a software renderer", [3000], [0, 2999, 3000], [false, false, true]],
    ["after the last of several, however long the earlier ones were", [4000, 10], [0], [true]],
    ["after a long last frame, whatever the earlier ones took", [10, 4000], [3999, 4000], [false, true]],
  ] as [string, number[], number[], boolean[]][])("%s", (_, lengths, offsets, ready) => {
    expect(afterFrames(lengths, offsets)).toEqual(ready);
  });
});
