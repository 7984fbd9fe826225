// The timeline: the take's length, rate and playback range, zoom, the ruler and playhead, and one
// row of keys per track. Only the rows in view are drawn, so a take of many tracks opens and seeks
// as fast as a small one.
import { memo, useCallback, useLayoutEffect, useRef } from "react";
import type { MotionDocument, MotionProperty, MotionTrack } from "../document";
import type { MotionEdit } from "../edits";
import { CommitField, committedNumber } from "./CommitField";
import type { KeyFocus } from "./MotionTakeEditor";
import type { MotionTarget } from "./motionBridge";
import { buttonClass, fieldClass, noteClass, sectionClass } from "./styles";
import { frameFraction, timelineTicks } from "./timelineScale";
import { reachableKeyFrame } from "./keyLane";
import { TrackRow, trackRowHeight, type TrackRowProps } from "./TrackRow";
import { AtFrame } from "./AtFrame";
import { usePlayheadValue, type Playhead } from "./takeStore";
import { useRowWindow } from "./useRowWindow";
import { namesColumnWidth, useTimelineZoom } from "./useTimelineZoom";

export interface MotionTimelineProps {
  document: MotionDocument;
  playhead: Playhead;
  range: { start: number; end: number };
  loop: boolean;
  selectedTrack: MotionTrack | undefined;
  targets: readonly MotionTarget[] | null;
  /** The editor is busy. */
  locked: boolean;
  keyToFocus: KeyFocus | null;
  showCurves: boolean;
  onShowCurves: (show: boolean) => void;
  onSeek: (frame: number) => void;
  onChooseTrack: (target: string, property: MotionProperty) => void;
  onMoveKey: (track: string, from: number, to: number) => void;
  onEdit: (edit: MotionEdit) => void;
  onRange: (range: { start?: number; end?: number }) => void;
  onLoop: (loop: boolean) => void;
}

export const noTracksText =
  "Choose an object and use Add position key or Key all transforms. Move the playhead, then change the pose to create movement.";

/** A whole number typed into a range field, within its limits; null otherwise. */
function rangeValue(text: string, min: number, max: number): number | null {
  const value = Number(text);
  return text.trim() !== "" && Number.isInteger(value) && value >= min && value <= max ? value : null;
}

export function MotionTimeline(props: MotionTimelineProps) {
  const { document, playhead, range, locked, selectedTrack, targets } = props;
  const { durationFrames, fps } = document;
  const last = durationFrames - 1;
  const { zoom, setZoom, scrollRef, contentRef, rulerRef } = useTimelineZoom(playhead.frame, durationFrames);
  const rowsRef = useRef<HTMLDivElement>(null);
  const { start, end } = useRowWindow(scrollRef, rowsRef, document.tracks.length, trackRowHeight);

  // Rows and keys get callbacks that never change, so a seek redraws only what it moves.
  const live = useRef(props);
  useLayoutEffect(() => {
    live.current = props;
  });
  const chooseTrack = useCallback(
    (target: string, property: MotionProperty) => live.current.onChooseTrack(target, property),
    [],
  );
  const removeTrack = useCallback(
    (track: string) => live.current.onEdit({ type: "remove-track", track }),
    [],
  );
  const selectKey = useCallback((trackId: string, keyFrame: number) => {
    const track = live.current.document.tracks.find((item) => item.id === trackId);
    live.current.onSeek(keyFrame);
    if (track) live.current.onChooseTrack(track.target, track.property);
  }, []);
  const moveKey = useCallback(
    (track: string, from: number, to: number) => live.current.onMoveKey(track, from, to),
    [],
  );
  const removeKey = useCallback(
    (track: string, keyFrame: number) => live.current.onEdit({ type: "remove-key", track, frame: keyFrame }),
    [],
  );

  const names = new Map<string, string>();
  for (const target of targets ?? [])
    if (target.target && !names.has(target.target)) names.set(target.target, target.name);

  return (
    <section aria-label="Timeline" className={sectionClass}>
      <div className="flex flex-wrap items-center gap-2">
        <label className="flex items-center gap-1">
          Length (frames){" "}
          <CommitField
            name="Take length"
            min={1}
            max={10000000}
            disabled={locked}
            resetOnCommit
            value={String(durationFrames)}
            onCommit={(text) => {
              const frames = committedNumber(text);
              if (frames !== null && frames !== 0) props.onEdit({ type: "duration", frames });
            }}
          />
        </label>
        <span>
          {fps.denominator === 1 ? `${fps.numerator} fps` : `${fps.numerator} / ${fps.denominator} fps`}
        </span>
        <fieldset className="flex items-center gap-1">
          <legend className="sr-only">Playback range</legend>
          <span>Playback range</span>
          <label className="flex items-center gap-1">
            In
            <input
              type="number"
              aria-label="Playback start frame"
              className={`${fieldClass} w-16`}
              min={0}
              max={range.end}
              value={range.start}
              onChange={(event) => {
                const start = rangeValue(event.target.value, 0, range.end);
                if (start !== null) props.onRange({ start, end: range.end });
              }}
            />
          </label>
          <label className="flex items-center gap-1">
            Out
            <input
              type="number"
              aria-label="Playback end frame"
              className={`${fieldClass} w-16`}
              min={range.start}
              max={last}
              value={range.end}
              onChange={(event) => {
                const end = rangeValue(event.target.value, range.start, last);
                if (end !== null) props.onRange({ start: range.start, end });
              }}
            />
          </label>
          <label className="flex items-center gap-1">
            <input
              type="checkbox"
              checked={props.loop}
              onChange={(event) => props.onLoop(event.target.checked)}
            />
            Loop
          </label>
          <button
            type="button"
            className={buttonClass}
            disabled={range.start === 0 && range.end === last}
            onClick={() => props.onRange({})}
          >
            Full take
          </button>
        </fieldset>
        <button type="button" className={buttonClass} onClick={() => props.onShowCurves(!props.showCurves)}>
          {props.showCurves ? "Hide curves" : "Show curves"}
        </button>
        {selectedTrack && (
          <AtFrame playhead={playhead}>
            {(frame) =>
              selectedTrack.keys.some((key) => key.frame === frame) && (
                <button
                  type="button"
                  className={buttonClass}
                  disabled={locked}
                  onClick={() => props.onEdit({ type: "remove-key", track: selectedTrack.id, frame })}
                >
                  Delete selected key
                </button>
              )
            }
          </AtFrame>
        )}
        <label className="flex items-center gap-1">
          Zoom
          <input
            type="range"
            aria-label="Timeline zoom"
            aria-valuetext={`${zoom.toFixed(2)} times`}
            title="Zoom around the playhead. Pinch or Ctrl/Cmd-scroll over the timeline to zoom at the pointer."
            min={1}
            max={8}
            step={0.01}
            value={zoom}
            onChange={(event) => setZoom(event.target.valueAsNumber)}
          />
        </label>
        <button type="button" className={buttonClass} disabled={zoom === 1} onClick={() => setZoom(1)}>
          Fit take
        </button>
      </div>
      <div ref={scrollRef} className="max-h-96 overflow-auto">
        <div ref={contentRef} className="relative" style={{ minWidth: `${zoom * 100}%` }}>
          <div className="sticky top-0 z-20 bg-neutral-950">
            <div className="flex items-end">
              <div
                className="sticky left-0 z-10 shrink-0 bg-neutral-950 px-1"
                style={{ width: namesColumnWidth }}
              >
                Object / channel
              </div>
              <div ref={rulerRef} className="relative mx-2 h-5 flex-1">
                {timelineTicks(durationFrames, zoom).map((tick) => (
                  <button
                    key={tick}
                    type="button"
                    aria-label={`Seek to frame ${tick}`}
                    className="absolute -translate-x-1/2 text-[10px] text-neutral-400 hover:text-neutral-100"
                    style={{ left: `${frameFraction(tick, durationFrames) * 100}%` }}
                    onClick={() => props.onSeek(tick)}
                  >
                    {tick}
                  </button>
                ))}
              </div>
            </div>
            <div className="flex items-center">
              <div
                className={`sticky left-0 z-10 shrink-0 bg-neutral-950 px-1 ${noteClass}`}
                style={{ width: namesColumnWidth }}
              >
                Frames · drag keys to retime
              </div>
              <AtFrame playhead={playhead}>
                {(frame) => (
                  <input
                    type="range"
                    aria-label="Playhead"
                    className="mx-2 flex-1"
                    min={0}
                    max={last}
                    step={1}
                    value={frame}
                    onChange={(event) => props.onSeek(event.target.valueAsNumber)}
                  />
                )}
              </AtFrame>
            </div>
          </div>
          {document.tracks.length === 0 && <p className={noteClass}>{noTracksText}</p>}
          <div
            ref={rowsRef}
            className="relative"
            data-tracks={document.tracks.length}
            style={{
              paddingTop: start * trackRowHeight,
              paddingBottom: (document.tracks.length - end) * trackRowHeight,
            }}
          >
            {document.tracks.slice(start, end).map((track) => {
              const selected = track === selectedTrack;
              const focusFrame = props.keyToFocus?.track === track.id ? props.keyToFocus.frame : undefined;
              return (
                <PlayheadTrackRow
                  key={track.id}
                  playhead={playhead}
                  track={track}
                  name={names.get(track.target) ?? track.target}
                  durationFrames={durationFrames}
                  rangeStart={range.start}
                  rangeEnd={range.end}
                  selected={selected}
                  focusFrame={focusFrame}
                  locked={locked}
                  onChoose={chooseTrack}
                  onRemoveTrack={removeTrack}
                  onSelectKey={selectKey}
                  onMoveKey={moveKey}
                  onRemoveKey={removeKey}
                />
              );
            })}
            <AtFrame playhead={playhead}>
              {(frame) => (
                <div
                  aria-hidden
                  className="pointer-events-none absolute inset-y-0 w-px bg-amber-400"
                  style={{
                    left: `calc(${namesColumnWidth}px + 0.5rem + (100% - ${namesColumnWidth}px - 1rem) * ${frameFraction(frame, durationFrames)})`,
                  }}
                />
              )}
            </AtFrame>
          </div>
        </div>
      </div>
    </section>
  );
}

/**
 * A row that hears the playhead itself and draws again only when the key it offers, or the key it
 * marks, changes.
 */
const PlayheadTrackRow = memo(function PlayheadTrackRow(
  props: Omit<TrackRowProps, "keyFrame" | "markedFrame"> & { playhead: Playhead },
) {
  const { playhead, ...row } = props;
  const { track, selected, focusFrame } = row;
  const keyFrame = usePlayheadValue(playhead, (frame) => reachableKeyFrame(track.keys, frame, focusFrame));
  // Only the selected row marks its key at the playhead.
  const markedFrame = usePlayheadValue(playhead, (frame) =>
    selected && track.keys.some((key) => key.frame === frame) ? frame : undefined,
  );
  return <TrackRow {...row} keyFrame={keyFrame} markedFrame={markedFrame} />;
});
