import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { frameScheduler } from "../../../src/content3d/audition/frameScheduler";

// Animation frames run only when the test says so, as a browser would between paints.
let queued = new Map<number, FrameRequestCallback>();
let nextId = 1;
const paint = () => {
  const due = [...queued.values()];
  queued = new Map();
  for (const callback of due) callback(16);
};

beforeEach(() => {
  queued = new Map();
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => {
    queued.set(nextId, callback);
    return nextId++;
  });
  vi.stubGlobal("cancelAnimationFrame", (id: number) => queued.delete(id));
});
afterEach(() => vi.unstubAllGlobals());

type Step = "request" | "hide" | "show" | "paint" | "stop";

describe("frameScheduler", () => {
  it.each<[string, boolean, Step[], number]>([
    ["requests before a paint make one frame", true, ["request", "request", "request", "paint"], 1],
    ["a request after a paint makes another", true, ["request", "paint", "request", "paint"], 2],
    ["being reported visible again draws nothing new", true, ["request", "paint", "show", "paint"], 1],
    ["a request while hidden waits for the canvas to show", false, ["request", "paint", "show", "paint"], 1],
    [
      "hiding drops the pending frame and showing draws it",
      true,
      ["request", "hide", "paint", "show", "paint"],
      1,
    ],
    [
      "hiding and showing without a wanted frame draws nothing",
      true,
      ["request", "paint", "hide", "show", "paint"],
      1,
    ],
    ["after stopping nothing is drawn", true, ["request", "stop", "paint", "request", "paint"], 0],
  ])("%s", (_name, visibleAtStart, steps, expected) => {
    const draw = vi.fn();
    const frames = frameScheduler(draw, visibleAtStart);
    for (const step of steps) {
      if (step === "request") frames.request();
      else if (step === "hide") frames.setVisible(false);
      else if (step === "show") frames.setVisible(true);
      else if (step === "stop") frames.stop();
      else paint();
    }
    expect(draw).toHaveBeenCalledTimes(expected);
  });

  it("a frame that asks for the next one (playback) keeps drawing, and pauses while hidden", () => {
    let left = 3;
    const frames = frameScheduler(() => {
      left -= 1;
      if (left > 0) frames.request();
    }, true);
    frames.request();
    paint();
    frames.setVisible(false);
    paint();
    expect(left).toBe(2);
    frames.setVisible(true);
    paint();
    paint();
    paint();
    expect(left).toBe(0);
  });
});
