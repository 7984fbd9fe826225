// The wait between texture uploads: the next frame, or a short while on a page that draws none.
import { afterEach, describe, expect, it, vi } from "vitest";
import { nextFrame } from "../../../src/content3d/usd/nextFrame";

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("nextFrame", () => {
  it.each([
    { page: "drawing frames", frames: true, hasFrames: true, doneBefore100ms: true },
    { page: "hidden (frames never come)", frames: false, hasFrames: true, doneBefore100ms: false },
    { page: "without animation frames", frames: false, hasFrames: false, doneBefore100ms: false },
  ])("on a page $page", async ({ frames, hasFrames, doneBefore100ms }) => {
    vi.useFakeTimers();
    const callbacks: (() => void)[] = [];
    vi.stubGlobal(
      "requestAnimationFrame",
      hasFrames ? (callback: () => void) => callbacks.push(callback) : undefined,
    );
    let done = false;
    void nextFrame().then(() => (done = true));
    if (frames) callbacks.forEach((callback) => callback());
    await vi.advanceTimersByTimeAsync(99);
    expect(done).toBe(doneBefore100ms);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
  });
});
