// The bar that stays in view: scene interaction, transport, the frame and time, undo, redo and save.
import type { TakeEditor } from "./useTakeEditor";
import { buttonClass, fieldClass } from "./styles";

export interface TransportBarProps {
  editor: TakeEditor;
  frame: number;
  editScene: boolean;
  onEditScene: (editScene: boolean) => void;
  /** Key frames to step between, ascending. */
  keyFrames: readonly number[];
  onSeek: (frame: number) => void;
  onPlay: () => void;
}

export function saveLabel(saving: boolean, unsaved: boolean): string {
  if (saving) return "Saving…";
  return unsaved ? "Save take" : "Saved";
}

export function TransportBar(props: TransportBarProps) {
  const { editor, frame, editScene, onEditScene, keyFrames, onSeek: seek, onPlay } = props;
  const { state, dispatch, busy } = editor;
  const { document } = state;
  const previous = keyFrames.findLast((key) => key < frame);
  const next = keyFrames.find((key) => key > frame);
  const seconds = (frame * document.fps.denominator) / document.fps.numerator;
  return (
    <div className="sticky top-0 z-10 flex flex-wrap items-center gap-2 border-b border-neutral-800 bg-neutral-950 px-3 py-1.5">
      <div role="group" aria-label="Scene interaction" className="flex gap-1">
        <button
          type="button"
          className={buttonClass}
          aria-pressed={editScene}
          onClick={() => onEditScene(true)}
        >
          Edit scene
        </button>
        <button
          type="button"
          className={buttonClass}
          aria-pressed={!editScene}
          onClick={() => onEditScene(false)}
        >
          Interact
        </button>
      </div>
      <button type="button" className={buttonClass} onClick={() => seek(0)}>
        First frame
      </button>
      <button
        type="button"
        className={buttonClass}
        disabled={previous === undefined}
        onClick={() => previous !== undefined && seek(previous)}
      >
        Previous key
      </button>
      <button type="button" className={buttonClass} onClick={onPlay}>
        {state.playback ? "Pause" : "Play"}
      </button>
      <button
        type="button"
        className={buttonClass}
        disabled={next === undefined}
        onClick={() => next !== undefined && seek(next)}
      >
        Next key
      </button>
      <label className="flex items-center gap-1">
        Frame{" "}
        <input
          type="number"
          aria-label="Current frame"
          className={`${fieldClass} w-20`}
          min={0}
          max={document.durationFrames - 1}
          value={frame}
          onChange={(event) => {
            const typed = event.target.valueAsNumber;
            if (Number.isFinite(typed)) seek(typed);
          }}
        />
      </label>
      <span aria-label="Playhead time">{seconds.toFixed(2)} s</span>
      <button
        type="button"
        className={buttonClass}
        disabled={busy || state.past.length === 0}
        onClick={() => dispatch({ type: "undo" })}
      >
        Undo
      </button>
      <button
        type="button"
        className={buttonClass}
        disabled={busy || state.future.length === 0}
        onClick={() => dispatch({ type: "redo" })}
      >
        Redo
      </button>
      <button
        type="button"
        className={buttonClass}
        disabled={busy || !editor.unsaved || editor.changedElsewhere}
        onClick={() => void editor.save()}
      >
        {saveLabel(editor.saving, editor.unsaved)}
      </button>
    </div>
  );
}
