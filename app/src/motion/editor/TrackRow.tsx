// One track on the timeline: its object and channel, its removal, the playback range and its keys.
// The keys are drawn on the lane; one of them is a real button (the row's key for the keyboard), and a
// press on a drawn key makes it that button for the drag. From the keyboard the button goes from key to
// key of the row, so every key can be reached without an element of its own.
import { memo, useCallback, useState } from "react";
import type { PointerEvent } from "react";
import type { MotionTrack } from "../document";
import { propertyLabel } from "../properties";
import { KeyButton, type KeyStep } from "./KeyButton";
import { KeyDiamonds } from "./KeyDiamonds";
import { keyAtPoint, steppedKeyFrame } from "./keyLane";
import { frameFraction } from "./timelineScale";
import { useKeyDrag } from "./useKeyDrag";
import { namesColumnWidth } from "./useTimelineZoom";

/** Every row has this height, so a long list can draw only the rows in view. */
export const trackRowHeight = 32;

export interface TrackRowProps {
  track: MotionTrack;
  name: string;
  durationFrames: number;
  rangeStart: number;
  rangeEnd: number;
  selected: boolean;
  /** The frame of the selected track's key at the playhead; only the selected row gets one. */
  markedFrame: number | undefined;
  /** The key offered as a button: the key to focus, else the one nearest the playhead. */
  keyFrame: number | undefined;
  focusFrame: number | undefined;
  locked: boolean;
  onChoose: (target: string, property: MotionTrack["property"]) => void;
  onRemoveTrack: (track: string) => void;
  onSelectKey: (track: string, frame: number) => void;
  onMoveKey: (track: string, from: number, to: number) => void;
  onRemoveKey: (track: string, frame: number) => void;
}

export const TrackRow = memo(function TrackRow(props: TrackRowProps) {
  const { track, name, durationFrames, rangeStart, rangeEnd, selected, markedFrame, focusFrame, locked } =
    props;
  const label = propertyLabel(track.property);
  const left = frameFraction(rangeStart, durationFrames) * 100;
  const right = frameFraction(rangeEnd, durationFrames) * 100;
  const [pressed, setPressed] = useState<number | null>(null);
  const drag = useKeyDrag({
    durationFrames,
    locked,
    onSelect: (frame) => props.onSelectKey(track.id, frame),
    onMove: (from, to) => props.onMoveKey(track.id, from, to),
  });
  // The key reached from the keyboard, until the row offers another key (the playhead or a move).
  const [browsed, setBrowsed] = useState<{ from: number | undefined; frame: number } | null>(null);
  const browsedFrame =
    browsed !== null &&
    browsed.from === props.keyFrame &&
    track.keys.some((key) => key.frame === browsed.frame)
      ? browsed.frame
      : undefined;
  const buttonFrame = pressed ?? browsedFrame ?? props.keyFrame;
  const offered = props.keyFrame;
  const onStep = useCallback(
    (from: number, step: KeyStep) => {
      const frame = steppedKeyFrame(track.keys, from, step);
      if (frame !== undefined) setBrowsed({ from: offered, frame });
    },
    [track.keys, offered],
  );

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    const lane = event.currentTarget.getBoundingClientRect();
    const frame = keyAtPoint(track.keys, event.clientX - lane.left, lane.width, durationFrames);
    if (frame === undefined) return;
    setPressed(frame);
    drag.press(event, frame, lane.width);
  };
  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    drag.release(event);
    setPressed(null);
  };

  return (
    <div
      className={`flex items-center overflow-hidden ${selected ? "bg-sky-950/60" : ""}`}
      style={{ height: trackRowHeight }}
    >
      <div
        className="sticky left-0 z-10 flex shrink-0 items-center gap-1 bg-neutral-950 px-1"
        style={{ width: namesColumnWidth }}
      >
        <button
          type="button"
          className="flex min-w-0 flex-1 flex-col text-left"
          onClick={() => props.onChoose(track.target, track.property)}
        >
          <span className="truncate text-neutral-200">{name}</span>
          <span className="truncate text-neutral-500">{label}</span>
        </button>
        <button
          type="button"
          aria-label={`Remove ${track.property} track for ${track.target}`}
          disabled={locked}
          className="px-1 text-neutral-400 hover:text-neutral-100 disabled:opacity-40"
          onClick={() => props.onRemoveTrack(track.id)}
        >
          ×
        </button>
      </div>
      <div
        className="relative mx-2 h-6 flex-1 touch-none"
        onPointerDown={onPointerDown}
        onPointerMove={drag.move}
        onPointerUp={onPointerUp}
        onPointerCancel={() => {
          drag.cancel();
          setPressed(null);
        }}
      >
        <div
          className="absolute inset-y-1 bg-neutral-800/70"
          style={{ left: `${left}%`, width: `${right - left}%` }}
        />
        <KeyDiamonds keys={track.keys} durationFrames={durationFrames} omit={pressed ?? undefined} />
        {buttonFrame !== undefined && (
          // One element for whichever key the row offers: as the playhead moves from key to key it
          // only moves, where a new element each time cost every row's layout and a layer of its own.
          <KeyButton
            track={track.id}
            frame={buttonFrame}
            label={label}
            durationFrames={durationFrames}
            marked={buttonFrame === markedFrame}
            locked={locked}
            focus={pressed !== null || browsedFrame !== undefined || buttonFrame === focusFrame}
            dragTo={pressed !== null ? drag.prospective?.to : undefined}
            onSelect={props.onSelectKey}
            onMove={props.onMoveKey}
            onRemove={props.onRemoveKey}
            onHold={setPressed}
            onStep={onStep}
          />
        )}
      </div>
    </div>
  );
});
