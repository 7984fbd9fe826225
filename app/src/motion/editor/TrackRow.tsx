// One track on the timeline: its object and channel, its removal, the playback range and its keys.
import { memo } from "react";
import type { MotionTrack } from "../document";
import { propertyLabel } from "../properties";
import { KeyButton } from "./KeyButton";
import { namesColumnWidth } from "./useTimelineZoom";
import { frameFraction } from "./timelineScale";

export interface TrackRowProps {
  track: MotionTrack;
  name: string;
  durationFrames: number;
  rangeStart: number;
  rangeEnd: number;
  selected: boolean;
  /** The frame of the selected track's key at the playhead; only the selected row gets one. */
  markedFrame: number | undefined;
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
  return (
    <div className={`flex items-center ${selected ? "bg-sky-950/60" : ""}`}>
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
      <div className="relative mx-2 h-6 flex-1">
        <div
          className="absolute inset-y-1 bg-neutral-800/70"
          style={{ left: `${left}%`, width: `${right - left}%` }}
        />
        {track.keys.map((key) => (
          <KeyButton
            key={key.frame}
            track={track.id}
            frame={key.frame}
            label={label}
            durationFrames={durationFrames}
            marked={key.frame === markedFrame}
            locked={locked}
            focus={key.frame === focusFrame}
            onSelect={props.onSelectKey}
            onMove={props.onMoveKey}
            onRemove={props.onRemoveKey}
          />
        ))}
      </div>
    </div>
  );
});
