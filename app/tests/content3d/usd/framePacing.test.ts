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
    ["after a cheap frame", [2], [0, 1, 2], [false, false, true]],
    ["after a frame of 3 s on a software renderer", [3000], [0, 2999, 3000], [false, false, true]],
    ["after the last of several, whatever the earlier ones took", [4000, 10], [9, 10], [false, true]],
  ] as [string, number[], number[], boolean[]][])("%s", (_, lengths, offsets, ready) => {
    expect(afterFrames(lengths, offsets)).toEqual(ready);
  });
});
