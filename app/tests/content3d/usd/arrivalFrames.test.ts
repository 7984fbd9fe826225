import { describe, expect, it } from "vitest";
import { arrivalFrames } from "../../../src/content3d/usd/arrivalFrames";

type Step = ["load" | "arrive" | "draw" | "dispose", number];

/** Plays arrivals and frames at the given times (ms) on a fake clock; answers when frames were asked for. */
function asked(steps: Step[], until: number, delayMs = 1000) {
  let time = 0;
  const pending = new Map<number, { at: number; run: () => void }>();
  let next = 0;
  const requests: number[] = [];
  const frames = arrivalFrames(() => requests.push(time), delayMs, {
    set: (run, ms) => (pending.set(++next, { at: time + ms, run }), next),
    clear: (handle) => pending.delete(handle as number),
  });
  const runUntil = (end: number) => {
    for (;;) {
      const [handle, timer] = [...pending].sort((a, b) => a[1].at - b[1].at)[0] ?? [];
      if (!timer || timer.at > end) break;
      pending.delete(handle!);
      time = timer.at;
      timer.run();
    }
    time = end;
  };
  for (const [kind, at] of steps) {
    runUntil(at);
    if (kind === "load") frames.loading();
    else if (kind === "arrive") frames.arrived();
    else if (kind === "draw") frames.drawn();
    else frames.dispose();
  }
  runUntil(until);
  return requests;
}

describe("arrivalFrames", () => {
  it.each([
    ["one arrival: a frame once it has waited the delay", [["arrive", 0]], [1000]],
    [
      "a burst of arrivals: one frame for all of them",
      [
        ["arrive", 0],
        ["arrive", 10],
        ["arrive", 990],
      ],
      [1000],
    ],
    [
      "arrivals over three seconds: at most a frame a second",
      [0, 400, 800, 1200, 1600, 2000, 2400, 2800].map((t) => ["arrive", t]),
      [1000, 2200, 3400],
    ],
    [
      "a frame drawn meanwhile draws them: none is asked for",
      [
        ["arrive", 0],
        ["draw", 300],
      ],
      [],
    ],
    [
      "an arrival after a frame waits the delay from itself",
      [
        ["arrive", 0],
        ["draw", 300],
        ["arrive", 500],
      ],
      [1500],
    ],
    [
      "a load's first arrival: a frame at once, the ones after it within the delay",
      [
        ["load", 0],
        ["arrive", 100],
        ["arrive", 200],
        ["arrive", 900],
      ],
      [100, 1200],
    ],
    [
      "a new load's first arrival: a frame at once, in place of the one still waiting",
      [
        ["load", 0],
        ["arrive", 0],
        ["draw", 10],
        ["arrive", 500],
        ["load", 600],
        ["arrive", 700],
      ],
      [0, 700],
    ],
    ["no arrival: no frame", [["draw", 0]], []],
    [
      "disposed before the delay: no frame",
      [
        ["arrive", 0],
        ["dispose", 500],
      ],
      [],
    ],
  ] as [string, Step[], number[]][])("%s", (_, steps, requests) => {
    expect(asked(steps, 10_000)).toEqual(requests);
  });
});
