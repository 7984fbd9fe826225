// The inspector column: choosing the object, its pose tools or enabling its animation, the keyframe
// inspector, and the notes that say why an object cannot be edited.
import { useState, type ReactNode } from "react";
import type { MotionProperty } from "../document";
import type { TrackSample } from "../sampling";
import { AtFrame } from "./AtFrame";
import { KeyframeInspector } from "./KeyframeInspector";
import type { TransformMode } from "./MotionTakeEditor";
import { selectionKey, type MotionTarget } from "./motionBridge";
import { buttonClass, fieldClass, noteClass } from "./styles";
import type { Playhead } from "./takeStore";
import type { TakeEditor } from "./useTakeEditor";

export interface ObjectInspectorProps {
  editor: TakeEditor;
  /** Only the parts that show the frame draw again as it moves. */
  playhead: Playhead;
  targets: MotionTarget[] | null;
  selected: MotionTarget | undefined;
  shared: boolean;
  editScene: boolean;
  onEditScene: (editScene: boolean) => void;
  transformMode: TransformMode;
  onTransformMode: (mode: TransformMode) => void;
  onPick: (target: MotionTarget) => void;
  onSelect: (selection: string | null) => void;
  channel: MotionProperty;
  onChannel: (channel: MotionProperty) => void;
  cameraEditing: boolean;
  /** The take's samples at a frame. */
  samplesAt: (frame: number) => TrackSample[];
  showPath: boolean;
  onShowPath: (on: boolean) => void;
  editInXr: boolean;
  onEditInXr: (on: boolean) => void;
  /** The headset editing panel at a frame, shown while "Edit in XR" is on. */
  headsetPanel: (frame: number) => ReactNode;
}

const poseTools: { mode: TransformMode; label: string }[] = [
  { mode: null, label: "Select" },
  { mode: "translate", label: "Move" },
  { mode: "rotate", label: "Rotate" },
  { mode: "scale", label: "Scale" },
];

export function ObjectInspector(props: ObjectInspectorProps) {
  const { editor, targets, selected, shared, editScene } = props;
  const { busy, locked } = editor;
  const playing = editor.state.playback !== null;
  const editable = shared ? undefined : selected?.target;
  const [preparing, setPreparing] = useState(false);
  const parent =
    selected?.parent === undefined ? undefined : targets?.find((item) => item.id === selected.parent);
  const repeated =
    selected !== undefined &&
    targets !== null &&
    targets.some((item) => item !== selected && item.source === selected.source);

  const enableAnimation = async () => {
    if (!selected?.signature) return;
    setPreparing(true);
    const id = await editor.bind(selected.source, selected.signature);
    setPreparing(false);
    if (id !== undefined) props.onSelect(id);
  };

  return (
    <section aria-label="Selected object inspector" className="flex w-80 shrink-0 flex-col gap-2">
      {selected === undefined && (
        <p className={noteClass}>
          {editScene
            ? "Click an object in the scene to select it. Click empty space to clear selection."
            : "Scene interactions are enabled. Switch to Edit scene to pick an object."}
        </p>
      )}
      <label className="flex items-center gap-1">
        Object
        <select
          aria-label="Animated object"
          className={`${fieldClass} min-w-0 flex-1`}
          value={selected ? selectionKey(selected) : ""}
          onChange={(event) => {
            const chosen = targets?.find((item) => selectionKey(item) === event.target.value);
            if (chosen) props.onPick(chosen);
            else props.onSelect(null);
          }}
        >
          <option value="">{targets === null ? "Waiting for preview…" : "Choose a scene object"}</option>
          {targets?.map((item, index) => (
            <option key={`${item.id}-${index}`} value={selectionKey(item)}>
              {item.name}
              {item.target === undefined ? " (not animated)" : ""}
            </option>
          ))}
        </select>
      </label>
      {parent !== undefined && (
        <button type="button" className={buttonClass} onClick={() => props.onPick(parent)}>
          Select parent: {parent.name}
        </button>
      )}
      {selected?.target !== undefined && (
        <div role="group" aria-label="Scene pose tools" className="flex gap-1">
          {poseTools.map(({ mode, label }) => (
            <button
              key={label}
              type="button"
              className={buttonClass}
              aria-pressed={props.transformMode === mode}
              disabled={locked || shared || playing}
              onClick={() => {
                props.onTransformMode(mode);
                props.onEditScene(true);
              }}
            >
              {label}
            </button>
          ))}
        </div>
      )}
      {selected !== undefined && selected.target === undefined && (
        <div className="flex flex-col gap-1">
          <p className={noteClass}>Enable animation to move, rotate or scale this object in the take.</p>
          <button
            type="button"
            className={buttonClass}
            disabled={busy || preparing || !selected.signature || repeated}
            onClick={() => void enableAnimation()}
          >
            {preparing ? "Preparing…" : "Enable animation"}
          </button>
        </div>
      )}
      {selected !== undefined && editable !== undefined && (
        <AtFrame playhead={props.playhead}>
          {(frame) => (
            <KeyframeInspector
              editor={editor}
              object={selected}
              identity={editable}
              channel={props.channel}
              onChannel={props.onChannel}
              samples={props.samplesAt(frame)}
              frame={frame}
              disabled={locked || playing}
              cameraEditing={props.cameraEditing}
            />
          )}
        </AtFrame>
      )}
      <label className="flex items-center gap-1">
        <input
          type="checkbox"
          checked={props.showPath}
          onChange={(event) => props.onShowPath(event.target.checked)}
        />
        Motion path
      </label>
      <label className="flex items-center gap-1">
        <input
          type="checkbox"
          checked={props.editInXr}
          onChange={(event) => props.onEditInXr(event.target.checked)}
        />
        Edit in XR
      </label>
      {props.editInXr && <AtFrame playhead={props.playhead}>{props.headsetPanel}</AtFrame>}
      {shared && (
        <p role="alert" className="text-amber-300">
          This identity is used by more than one object. Give each instance its own animation identity before
          editing.
        </p>
      )}
      {selected !== undefined && selected.target === undefined && repeated && (
        <p role="alert" className="text-amber-300">
          This object comes from a repeated component. Ask the agent to give each instance its own animation
          identity.
        </p>
      )}
      {targets !== null && targets.length === 0 && (
        <p className={noteClass}>
          No editable scene objects found. Reload the preview with the current preview tools.
        </p>
      )}
    </section>
  );
}
