// One key on a timeline row: selected, retimed and removed from the keyboard, dragged with the pointer.
import { memo, useEffect, useRef, useState } from "react";
import type { KeyboardEvent, PointerEvent } from "react";
import { frameFraction } from "./timelineScale";

export interface KeyButtonProps {
  track: string;
  frame: number;
  label: string;
  durationFrames: number;
  /** The selected track's key at the playhead. */
  marked: boolean;
  locked: boolean;
  /** Takes the keyboard focus: the key that was just moved. */
  focus: boolean;
  onSelect: (track: string, frame: number) => void;
  onMove: (track: string, from: number, to: number) => void;
  onRemove: (track: string, frame: number) => void;
}

/** How far the pointer must travel before a press becomes a drag. */
export const dragThreshold = 4;

interface Drag {
  pointerId: number;
  x: number;
  laneWidth: number;
  to: number | null;
}

export function dragFrame(frame: number, dx: number, laneWidth: number, durationFrames: number): number {
  const last = durationFrames - 1;
  return Math.round(Math.min(last, Math.max(0, frame + (dx / Math.max(1, laneWidth)) * last)));
}

export const KeyButton = memo(function KeyButton(props: KeyButtonProps) {
  const { track, frame, label, durationFrames, marked, locked, focus } = props;
  const ref = useRef<HTMLButtonElement>(null);
  const drag = useRef<Drag | null>(null);
  const [prospective, setProspective] = useState<number | null>(null);

  useEffect(() => {
    if (focus) ref.current?.focus({ preventScroll: true });
  }, [focus]);

  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      event.stopPropagation();
      props.onSelect(track, frame);
      return;
    }
    if (locked) return;
    if (event.key === "Delete" || event.key === "Backspace") {
      event.preventDefault();
      props.onRemove(track, frame);
    } else if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
      event.preventDefault();
      const step = event.shiftKey ? 10 : 1;
      props.onMove(track, frame, frame + (event.key === "ArrowLeft" ? -step : step));
    }
  };

  const onPointerDown = (event: PointerEvent<HTMLButtonElement>) => {
    ref.current?.focus({ preventScroll: true });
    const lane = event.currentTarget.parentElement?.getBoundingClientRect().width ?? 1;
    drag.current = { pointerId: event.pointerId, x: event.clientX, laneWidth: lane, to: null };
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };

  const onPointerMove = (event: PointerEvent<HTMLButtonElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId || locked) return;
    const dx = event.clientX - current.x;
    if (current.to === null && Math.abs(dx) < dragThreshold) return;
    current.to = dragFrame(frame, dx, current.laneWidth, durationFrames);
    setProspective(current.to);
  };

  const onPointerUp = (event: PointerEvent<HTMLButtonElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    drag.current = null;
    setProspective(null);
    if (locked || current.to === null) props.onSelect(track, frame);
    else if (current.to !== frame) props.onMove(track, frame, current.to);
  };

  const shownFrame = prospective ?? frame;
  return (
    <button
      ref={ref}
      type="button"
      aria-label={`${label} keyframe ${frame}`}
      title={`Frame ${frame}. Arrow keys move it; Delete removes it.`}
      aria-pressed={marked}
      className={`absolute top-0 -translate-x-1/2 touch-none text-sm leading-5 ${marked ? "text-amber-300" : "text-sky-300"}`}
      style={{ left: `${frameFraction(shownFrame, durationFrames) * 100}%` }}
      onKeyDown={onKeyDown}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={() => {
        drag.current = null;
        setProspective(null);
      }}
    >
      {prospective !== null && (
        <span className="absolute -top-4 left-1/2 -translate-x-1/2 text-[10px] text-neutral-200">
          {prospective}
        </span>
      )}
      ◆
    </button>
  );
});
