// Geometry that arrives while a scene loads is drawn at most a delay after it came, not by a frame
// of its own each time: on a software renderer a frame of a large, half-arrived scene costs about
// as much as one of the whole scene, and the frame that draws the handed-over scene would wait
// behind it. A frame drawn meanwhile for any other reason (the hand-over's among them) draws every
// arrival so far, and the delay starts again with the next one. The first arrival of a load is drawn
// at once: a frame of that little geometry is cheap, where one after the delay drew (and uploaded)
// everything that had come in that second.

/** How long arrived geometry may wait for a frame. */
export const arrivalFrameMs = 1000;

export interface ArrivalFrames {
  /** A load begins: its first arrival asks for a frame at once. */
  loading(): void;
  /** Geometry has come: a frame is asked for within the delay, unless one is already due. */
  arrived(): void;
  /** A frame is being drawn: everything that came before it is in it. */
  drawn(): void;
  dispose(): void;
}

export interface ArrivalTimers {
  set(run: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const windowTimers: ArrivalTimers = {
  set: (run, ms) => setTimeout(run, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export function arrivalFrames(
  requestRender: () => void,
  delayMs = arrivalFrameMs,
  timers: ArrivalTimers = windowTimers,
): ArrivalFrames {
  let due: unknown;
  let first = false;
  const drawn = () => {
    if (due === undefined) return;
    timers.clear(due);
    due = undefined;
  };
  return {
    loading() {
      first = true;
    },
    arrived() {
      if (first) {
        first = false;
        drawn();
        requestRender();
        return;
      }
      if (due !== undefined) return;
      due = timers.set(() => {
        due = undefined;
        requestRender();
      }, delayMs);
    },
    drawn,
    dispose: drawn,
  };
}
