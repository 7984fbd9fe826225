// Keeps the page's share of time spent on frames bounded: after a frame that held the page for t ms
// (its draw and the browser's hand-over of the canvas) past a long task's length, the next waits
// until as long again has passed. Frames up to that length (orbiting a scene of any usual size) go
// at the display's pace; a frame of a large scene on a software renderer leaves the page as much
// time to take in what arrived, and all of it is drawn by the next frame.

/** The longest frame that earns no rest: beyond it the page would feel stuck. */
export const longFrameMs = 50;

export interface FramePacing {
  /** Whether a frame may be drawn now. */
  ready(): boolean;
  /** Marks a frame's start; the answer marks its end. */
  started(): () => void;
}

export function framePacing(now: () => number = () => performance.now()): FramePacing {
  let readyAt = -Infinity;
  return {
    ready: () => now() >= readyAt,
    started() {
      const start = now();
      return () => {
        const end = now();
        const took = end - start;
        readyAt = took > longFrameMs ? end + took : end;
      };
    },
  };
}
