// Camera shots: capturing them from the viewport, the sequence, positioning their cameras in the
// preview, and their fields.
import { useState } from "react";
import type { MotionDocument, MotionShot } from "../document";
import type { MotionEdit } from "../edits";
import { withEasing } from "../easing";
import { EasingToggle } from "../EasingToggle";
import { AtFrame } from "./AtFrame";
import { CommitField, committedNumber } from "./CommitField";
import { coveringShot, type CameraEditChoice, type CameraEndpoint } from "./motionBridge";
import { buttonClass, noteClass, sectionClass } from "./styles";
import { usePlayheadValue, type Playhead } from "./takeStore";

export interface CameraShotsPanelProps {
  document: MotionDocument;
  /** The panel draws again only when the shot at the playhead changes; its capture label follows it. */
  playhead: Playhead;
  /** Busy or changed elsewhere. */
  disabled: boolean;
  filmCamera: boolean;
  onFilmCamera: (on: boolean) => void;
  cameraEdit: CameraEditChoice | null;
  onCameraEdit: (edit: CameraEditChoice | null) => void;
  onEdit: (edit: MotionEdit) => void;
  onSeek: (frame: number) => void;
  /** Asks the preview for its viewport camera; with a shot id, for that shot's ending view. */
  onCapture: (shotId?: string) => void;
}

export const emptyShotsText =
  "Frame your scene in the viewport, then capture a shot. For a camera move, turn off Preview film camera, frame a new view, then capture the ending view. Your view in XR stays free.";
const cameraNote =
  "Drag the camera handles. Right-drag to orbit; scroll to dolly. The viewfinder shows the shot. In XR, squeeze the camera or viewfinder to move it. Enter camera lets you look around from its position; Return restores your editing view.";

export function CameraShotsPanel(props: CameraShotsPanelProps) {
  const { document, playhead, disabled, filmCamera, cameraEdit, onEdit } = props;
  const shots = document.shots ?? [];
  const [chosenId, setChosenId] = useState<string | null>(null);
  const covering = usePlayheadValue(playhead, (frame) => coveringShot(shots, frame));
  const chosen = shots.find((shot) => shot.id === chosenId) ?? covering;
  const covered = covering !== undefined;
  const send = (shot: MotionShot) => onEdit({ type: "shot", shot });

  const startCameraEdit = (shot: MotionShot, endpoint: CameraEndpoint) => {
    props.onFilmCamera(false);
    props.onSeek(endpoint === "start" ? shot.startFrame : shot.endFrame - 1);
    props.onCameraEdit({ id: shot.id, endpoint, mode: cameraEdit?.mode ?? "translate" });
  };

  const numberField = (
    name: string,
    value: number,
    min: number,
    max: number,
    apply: (n: number) => MotionShot,
  ) => (
    <label className="flex items-center gap-1">
      {name}
      <CommitField
        name={name}
        value={String(value)}
        min={min}
        max={max}
        onCommit={(text) => {
          const typed = committedNumber(text);
          if (typed !== null && typed !== value) send(apply(typed));
        }}
      />
    </label>
  );

  return (
    <section aria-label="Camera shots" className={sectionClass}>
      <div className="flex flex-wrap items-center gap-2">
        <h3 className="font-semibold">Camera shots</h3>
        <button
          type="button"
          className={buttonClass}
          disabled={disabled || cameraEdit !== null || covered}
          onClick={() => props.onCapture()}
        >
          Capture view at frame <AtFrame playhead={playhead}>{(frame) => frame}</AtFrame>
        </button>
        <label className="flex items-center gap-1">
          <input
            type="checkbox"
            checked={filmCamera}
            onChange={(event) => props.onFilmCamera(event.target.checked)}
          />
          Preview film camera
        </label>
      </div>
      {shots.length === 0 ? (
        <p className={noteClass}>{emptyShotsText}</p>
      ) : (
        <div role="group" aria-label="Shot sequence" className="flex flex-wrap gap-1">
          {shots.map((shot) => (
            <button
              key={shot.id}
              type="button"
              className={buttonClass}
              aria-pressed={shot === chosen}
              onClick={() => {
                setChosenId(shot.id);
                props.onCameraEdit(null);
                props.onSeek(shot.startFrame);
              }}
            >
              {shot.name} {shot.startFrame}–{shot.endFrame - 1}
            </button>
          ))}
        </div>
      )}
      {chosen !== undefined && (
        <>
          <div role="group" aria-label="Direct camera editing" className="flex flex-wrap items-center gap-1">
            <button
              type="button"
              className={buttonClass}
              disabled={disabled}
              aria-pressed={cameraEdit?.id === chosen.id && cameraEdit.endpoint === "start"}
              onClick={() => startCameraEdit(chosen, "start")}
            >
              Edit opening camera
            </button>
            <button
              type="button"
              className={buttonClass}
              disabled={disabled || chosen.endFrame - chosen.startFrame < 2}
              aria-pressed={cameraEdit?.id === chosen.id && cameraEdit.endpoint === "end"}
              onClick={() => startCameraEdit(chosen, "end")}
            >
              Edit ending camera
            </button>
            {chosen.end !== undefined && (
              <EasingToggle
                label="Camera movement easing"
                bounded
                disabled={disabled}
                value={{
                  frame: chosen.startFrame,
                  value: 0,
                  interpolation: chosen.interpolation ?? "smooth",
                  ...(chosen.bezier && { bezier: chosen.bezier }),
                }}
                onChange={(next) => send(withEasing(chosen, next.interpolation, next.bezier))}
              />
            )}
            {cameraEdit?.id === chosen.id && (
              <>
                {(["translate", "rotate"] as const).map((mode) => (
                  <button
                    key={mode}
                    type="button"
                    className={buttonClass}
                    disabled={disabled}
                    aria-pressed={cameraEdit.mode === mode}
                    onClick={() => props.onCameraEdit({ ...cameraEdit, mode })}
                  >
                    {mode === "translate" ? "Move camera" : "Rotate camera"}
                  </button>
                ))}
                <button type="button" className={buttonClass} onClick={() => props.onCameraEdit(null)}>
                  Done positioning
                </button>
                <p className={noteClass}>{cameraNote}</p>
              </>
            )}
          </div>
          <fieldset disabled={disabled} className="flex flex-wrap items-center gap-2">
            <label className="flex items-center gap-1">
              Name
              <CommitField
                name="Shot name"
                type="text"
                maxLength={160}
                className="w-32"
                value={chosen.name}
                onCommit={(text) => {
                  if (text.trim() !== "" && text !== chosen.name) send({ ...chosen, name: text.trim() });
                }}
              />
            </label>
            {numberField("In frame", chosen.startFrame, 0, chosen.endFrame - 1, (n) => ({
              ...chosen,
              startFrame: n,
            }))}
            {numberField(
              "Out frame (exclusive)",
              chosen.endFrame,
              chosen.startFrame + 1,
              document.durationFrames,
              (n) => ({
                ...chosen,
                endFrame: n,
              }),
            )}
            {numberField("Field of view", chosen.fov, 1, 179, (n) => ({ ...chosen, fov: n }))}
            <button
              type="button"
              className={buttonClass}
              disabled={filmCamera || cameraEdit !== null || chosen.endFrame - chosen.startFrame < 2}
              title={
                filmCamera
                  ? "Turn off Preview film camera, then frame the ending view in the viewport."
                  : "Capture the viewport pose as the last frame of this shot."
              }
              onClick={() => props.onCapture(chosen.id)}
            >
              Capture ending view
            </button>
            {chosen.end !== undefined && (
              <>
                {numberField("Ending field of view", chosen.end.fov, 1, 179, (n) => ({
                  ...chosen,
                  end: { ...chosen.end!, fov: n },
                }))}
                <button
                  type="button"
                  className={buttonClass}
                  onClick={() => {
                    const { end: _end, ...still } = chosen;
                    send(still);
                  }}
                >
                  Remove camera move
                </button>
              </>
            )}
            <button
              type="button"
              className={buttonClass}
              onClick={() => onEdit({ type: "remove-shot", id: chosen.id })}
            >
              Remove shot
            </button>
          </fieldset>
        </>
      )}
    </section>
  );
}
