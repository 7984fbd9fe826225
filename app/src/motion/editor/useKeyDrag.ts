// Retiming a key with the pointer: a press records where and how wide the lane is, a move past the
// threshold shows the prospective frame, a release moves the key there or, short of a drag, selects it.
import { useRef, useState } from "react";
import type { PointerEvent } from "react";
import { flushSync } from "react-dom";

/** How far the pointer must travel before a press becomes a drag. */
export const dragThreshold = 4;

export function dragFrame(frame: number, dx: number, laneWidth: number, durationFrames: number): number {
  const last = durationFrames - 1;
  return Math.round(Math.min(last, Math.max(0, frame + (dx / Math.max(1, laneWidth)) * last)));
}

interface Drag {
  pointerId: number;
  frame: number;
  x: number;
  laneWidth: number;
  to: number | null;
}

export interface KeyDragOptions {
  durationFrames: number;
  locked: boolean;
  onSelect: (frame: number) => void;
  onMove: (from: number, to: number) => void;
}

export interface KeyDrag {
  /** The pressed key and where it would land, while a drag is past the threshold. */
  prospective: { frame: number; to: number } | null;
  press: (event: PointerEvent<Element>, frame: number, laneWidth: number) => void;
  move: (event: PointerEvent<Element>) => void;
  release: (event: PointerEvent<Element>) => void;
  cancel: () => void;
}

export function useKeyDrag(options: KeyDragOptions): KeyDrag {
  const { durationFrames, locked } = options;
  const drag = useRef<Drag | null>(null);
  const [prospective, setProspective] = useState<KeyDrag["prospective"]>(null);

  return {
    prospective,
    press(event, frame, laneWidth) {
      drag.current = { pointerId: event.pointerId, frame, x: event.clientX, laneWidth, to: null };
      event.currentTarget.setPointerCapture?.(event.pointerId);
    },
    move(event) {
      const current = drag.current;
      if (!current || current.pointerId !== event.pointerId || locked) return;
      const dx = event.clientX - current.x;
      if (current.to === null && Math.abs(dx) < dragThreshold) return;
      const to = dragFrame(current.frame, dx, current.laneWidth, durationFrames);
      if (to === current.to) return;
      current.to = to;
      // Drawn within the move itself: left to React's own timing, the key followed the pointer only
      // after the next frame's style and layout, several milliseconds behind it.
      const prospective = { frame: current.frame, to };
      flushSync(() => setProspective(prospective));
    },
    release(event) {
      const current = drag.current;
      if (!current || current.pointerId !== event.pointerId) return;
      drag.current = null;
      setProspective(null);
      if (locked || current.to === null) options.onSelect(current.frame);
      else if (current.to !== current.frame) options.onMove(current.frame, current.to);
    },
    cancel() {
      drag.current = null;
      setProspective(null);
    },
  };
}
