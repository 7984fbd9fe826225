import { describe, expect, it, vi } from "vitest";
import {
  initialEditorState,
  motionEditorReducer,
  type MotionEditorAction,
} from "../../../src/motion/editor/takeState";
import { createTakeStore } from "../../../src/motion/editor/takeStore";
import { doc, key, track } from "../fixtures";

const opened = () =>
  initialEditorState({
    document: doc({ durationFrames: 30, tracks: [track("t1", "opacity", [key(0, 1), key(20, 0)])] }),
    revision: "r1",
  });

describe("the take store", () => {
  // Playback ticks take a shortcut in the store; every step must leave what the reducer would.
  it.each<{ what: string; actions: MotionEditorAction[] }>([
    {
      what: "a range played to its end",
      actions: [
        { type: "play", now: 0, range: { start: 5, end: 9, loop: false } },
        ...[5.2, 6, 6.9, 8, 9, 12].map((frame) => ({ type: "tick" as const, frame })),
      ],
    },
    {
      what: "a looped range wrapping twice",
      actions: [
        { type: "play", now: 0, range: { start: 2, end: 4, loop: true } },
        ...[2, 3, 4, 5, 6, 7, 8, 10].map((frame) => ({ type: "tick" as const, frame })),
      ],
    },
    {
      what: "ticks that are not finite, before the range and without playback",
      actions: [
        { type: "tick", frame: 3 },
        { type: "play", now: 0 },
        { type: "tick", frame: NaN },
        { type: "tick", frame: Infinity },
        { type: "tick", frame: -4 },
        { type: "tick", frame: 3 },
        { type: "pause" },
        { type: "tick", frame: 5 },
      ],
    },
    {
      what: "an edit and an undo during playback",
      actions: [
        { type: "play", now: 0 },
        { type: "tick", frame: 12 },
        { type: "edit", edit: { type: "duration", frames: 10 } },
        { type: "play", now: 0 },
        { type: "tick", frame: 4 },
        { type: "undo" },
        { type: "seek", frame: 25 },
      ],
    },
  ])("ends each step of $what where the reducer does", ({ actions }) => {
    const store = createTakeStore(opened());
    let expected = opened();
    for (const action of actions) {
      store.dispatch(action);
      expected = motionEditorReducer(expected, action);
      expect(store.state()).toEqual(expected);
      expect(store.frame()).toBe(expected.frame);
    }
  });

  it("keeps the take without its playhead while only the frame moves, and calls listeners per change", () => {
    const store = createTakeStore(opened());
    const heard = vi.fn();
    store.subscribe(heard);
    store.dispatch({ type: "play", now: 0 });
    const playing = store.view();
    for (const frame of [1, 1.5, 2, 7]) store.dispatch({ type: "tick", frame });
    expect(store.view()).toBe(playing);
    store.dispatch({ type: "seek", frame: 3 });
    const stopped = store.view();
    expect(stopped).not.toBe(playing);
    expect(stopped.playback).toBeNull();
    store.dispatch({ type: "seek", frame: 9 });
    expect(store.view()).toBe(stopped);
    // play, 1, 2, 7, the seek that stops, the seek that moves; 1.5 moved nothing.
    expect(heard).toHaveBeenCalledTimes(6);
  });
});
