// Asks for animation frames on demand, one at a time, and only while the canvas can be seen. A
// frame wanted while it cannot be seen is drawn once it can again; becoming visible without one
// draws nothing, so a large model is not drawn twice for the same picture.

export interface FrameScheduler {
  /** Wants a frame: at the next animation frame, or once visible again. */
  request(): void;
  /** Whether the canvas can be seen now; hiding drops the pending frame and keeps it wanted. */
  setVisible(visible: boolean): void;
  /** Stops for good: drops the pending frame and ignores later requests. */
  stop(): void;
}

export function frameScheduler(draw: (now: number) => void, visibleAtStart: boolean): FrameScheduler {
  let pending: number | null = null;
  let visible = visibleAtStart;
  let wanted = false;
  let stopped = false;
  const run = (now: number) => {
    pending = null;
    draw(now);
  };
  const drop = () => {
    if (pending === null) return false;
    cancelAnimationFrame(pending);
    pending = null;
    return true;
  };
  const request = () => {
    if (stopped || pending !== null) return;
    if (!visible) {
      wanted = true;
      return;
    }
    wanted = false;
    pending = requestAnimationFrame(run);
  };
  return {
    request,
    setVisible(now) {
      if (now === visible) return;
      visible = now;
      if (!visible) {
        if (drop()) wanted = true;
      } else if (wanted) {
        request();
      }
    },
    stop() {
      stopped = true;
      drop();
    },
  };
}
