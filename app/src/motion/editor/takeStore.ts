// The take editor's state outside React. Most of the editor draws from the take without its
// playhead, which stays the same object while only the frame moves; the few parts that show the
// frame hear it on their own, so a seek or a playback tick does not draw the whole editor again.
import { useSyncExternalStore } from "react";
import {
  motionEditorReducer,
  playbackContinues,
  playheadAt,
  type MotionEditorAction,
  type MotionEditorState,
} from "./takeState";

/** The editor's state without the playhead. */
export type TakeView = Omit<MotionEditorState, "frame">;

/** The current frame, and a way to hear it change. */
export interface Playhead {
  frame: () => number;
  subscribe: (listener: () => void) => () => void;
}

export interface TakeStore extends Playhead {
  state: () => MotionEditorState;
  /** The same object until something other than the playhead changes. */
  view: () => TakeView;
  dispatch: (action: MotionEditorAction) => void;
}

/** Whether every member but the frame is the same, so a member added to the state counts too. */
function sameBesideFrame(view: TakeView, state: MotionEditorState): boolean {
  const before: Partial<MotionEditorState> = view;
  return (Object.keys(state) as (keyof MotionEditorState)[]).every(
    (member) => member === "frame" || before[member] === state[member],
  );
}

const call = (listener: () => void) => listener();

export function createTakeStore(initial: MotionEditorState): TakeStore {
  // During playback `state.frame` may lag `frame`; `state()` brings it up to date when asked.
  let state = initial;
  let frame = initial.frame;
  let view: TakeView = initial;
  const listeners = new Set<() => void>();

  const current = () => {
    if (state.frame !== frame) state = { ...state, frame };
    return state;
  };

  return {
    state: current,
    view: () => view,
    frame: () => frame,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    dispatch(action) {
      const playback = state.playback;
      // A tick that only moves the playhead, as the reducer would, without a new state per frame.
      if (
        action.type === "tick" &&
        playback !== null &&
        Number.isFinite(action.frame) &&
        playbackContinues(playback, action.frame)
      ) {
        const next = playheadAt(playback, action.frame);
        if (next === frame) return;
        frame = next;
        listeners.forEach(call);
        return;
      }
      const before = current();
      const next = motionEditorReducer(before, action);
      if (next === before) return;
      state = next;
      frame = next.frame;
      if (!sameBesideFrame(view, next)) view = next;
      listeners.forEach(call);
    },
  };
}

/** The current frame; the caller draws again on every change of it. */
export function usePlayhead(playhead: Playhead): number {
  return useSyncExternalStore(playhead.subscribe, playhead.frame);
}

/**
 * A value that follows from the frame; the caller draws again only when it changes. `select` gives
 * a primitive or an object that stays the same for the same answer.
 */
export function usePlayheadValue<T>(playhead: Playhead, select: (frame: number) => T): T {
  return useSyncExternalStore(playhead.subscribe, () => select(playhead.frame()));
}
