// One key on a timeline row as a button: selected, retimed and removed from the keyboard, dragged with
// the pointer. A row shows one of these; its other keys are drawn on the lane, and Home, End, Page Up
// and Page Down take the button to them.
import { memo, useEffect, useRef } from "react";
import type { KeyboardEvent } from "react";
import { frameFraction } from "./timelineScale";
import { useKeyDrag } from "./useKeyDrag";

export { dragFrame, dragThreshold } from "./useKeyDrag";

/** Where the keyboard takes the row's button: another key of the row. */
export type KeyStep = "first" | "previous" | "next" | "last";

const stepKeys: ReadonlyMap<string, KeyStep> = new Map([
  ["Home", "first"],
  ["PageUp", "previous"],
  ["PageDown", "next"],
  ["End", "last"],
]);

export interface KeyButtonProps {
  track: string;
  frame: number;
  label: string;
  durationFrames: number;
  /** The selected track's key at the playhead. */
  marked: boolean;
  locked: boolean;
  /** Takes the keyboard focus: the key that was just moved or pressed on the lane. */
  focus: boolean;
  /** Where a drag begun on the lane would put this key. */
  dragTo?: number;
  onSelect: (track: string, frame: number) => void;
  onMove: (track: string, from: number, to: number) => void;
  onRemove: (track: string, frame: number) => void;
  /** The key is held by the pointer (its frame), or let go (null). */
  onHold?: (frame: number | null) => void;
  /** Offer another key of the row from the keyboard. */
  onStep?: (from: number, step: KeyStep) => void;
}

export const KeyButton = memo(function KeyButton(props: KeyButtonProps) {
  const { track, frame, label, durationFrames, marked, locked, focus } = props;
  const ref = useRef<HTMLButtonElement>(null);
  const drag = useKeyDrag({
    durationFrames,
    locked,
    onSelect: (pressed) => props.onSelect(track, pressed),
    onMove: (from, to) => props.onMove(track, from, to),
  });

  // The row keeps one button as it offers other keys: a key newly given the focus takes it.
  useEffect(() => {
    if (focus) ref.current?.focus({ preventScroll: true });
  }, [focus, frame]);

  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      event.stopPropagation();
      props.onSelect(track, frame);
      return;
    }
    const step = stepKeys.get(event.key);
    if (step !== undefined && props.onStep) {
      event.preventDefault();
      props.onStep(frame, step);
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

  const prospective = drag.prospective?.to ?? props.dragTo ?? null;
  const shownFrame = prospective ?? frame;
  return (
    <button
      ref={ref}
      type="button"
      aria-label={`${label} keyframe ${frame}`}
      title={`Frame ${frame}. Arrow keys move it; Delete removes it.`}
      aria-pressed={marked}
      aria-keyshortcuts={props.onStep ? "Home PageUp PageDown End" : undefined}
      className={`absolute top-0 -translate-x-1/2 touch-none text-sm leading-5 ${marked ? "text-amber-300" : "text-sky-300"}`}
      style={{ left: `${frameFraction(shownFrame, durationFrames) * 100}%` }}
      onKeyDown={onKeyDown}
      onPointerDown={(event) => {
        // The lane starts drags on the keys it draws; this one is the button's own.
        event.stopPropagation();
        ref.current?.focus({ preventScroll: true });
        drag.press(event, frame, event.currentTarget.parentElement?.getBoundingClientRect().width ?? 1);
        props.onHold?.(frame);
      }}
      onPointerMove={(event) => {
        event.stopPropagation();
        drag.move(event);
      }}
      onPointerUp={(event) => {
        event.stopPropagation();
        drag.release(event);
        props.onHold?.(null);
      }}
      onPointerCancel={(event) => {
        event.stopPropagation();
        drag.cancel();
        props.onHold?.(null);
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
