// Setting keys on the selected object: its three transforms, the channel chooser with its notes, and
// the value editor of any other channel.
import { useCallback } from "react";
import type { MotionKey, MotionProperty, MotionValue } from "../document";
import { keyEdit, poseEdits, type Pose } from "../edits";
import { isBoneProperty, isMorphProperty, propertyLabel } from "../properties";
import type { TrackSample } from "../sampling";
import type { MotionTarget } from "./motionBridge";
import { PropertyKeyEditor } from "./PropertyKeyEditor";
import { buttonClass, fieldClass, noteClass, sectionClass } from "./styles";
import { TransformRow } from "./TransformRow";
import type { TakeEditor } from "./useTakeEditor";

export interface KeyframeInspectorProps {
  editor: Pick<TakeEditor, "state" | "dispatch">;
  object: MotionTarget;
  identity: string;
  channel: MotionProperty;
  onChannel: (channel: MotionProperty) => void;
  samples: TrackSample[];
  frame: number;
  /** Busy, changed elsewhere or playing. */
  disabled: boolean;
  cameraEditing: boolean;
}

const transforms = [
  { property: "position", label: "Position" },
  { property: "quaternion", label: "Rotation" },
  { property: "scale", label: "Scale" },
] as const;

const chooserOrder: MotionProperty[] = ["position", "quaternion", "scale", "opacity", "visible"];

/** The object's own value of a channel, as the preview reported it. */
export function ownValue(object: MotionTarget, property: MotionProperty): MotionValue | undefined {
  if (isBoneProperty(property)) return object.bones.get(property.slice(5));
  if (isMorphProperty(property)) return object.morphs.get(property.slice(6));
  if (property === "opacity") return object.opacity ?? undefined;
  if (property === "visible") return object.visible;
  return object[property];
}

/** The channel's value at the frame: its sample, else the object's own. */
export function currentValue(
  samples: readonly TrackSample[],
  object: MotionTarget,
  identity: string,
  property: MotionProperty,
): MotionValue | undefined {
  const sample = samples.find((item) => item.target === identity && item.property === property);
  return sample?.value ?? ownValue(object, property);
}

/** Whether the object offers the channel: any plain property, or a morph or bone it lists. */
export function offersChannel(object: MotionTarget, property: MotionProperty): boolean {
  if (isMorphProperty(property)) return object.morphs.has(property.slice(6));
  if (isBoneProperty(property)) return object.bones.has(property.slice(5));
  return true;
}

function channelNotes(object: MotionTarget, channel: MotionProperty): string[] {
  const notes: string[] = [];
  const offered = offersChannel(object, channel);
  if (isMorphProperty(channel)) {
    notes.push(
      offered
        ? "Keys control this named blendshape across this character’s meshes. Other facial controls keep their own animation."
        : "This character does not expose this facial control. Its saved keys are preserved.",
    );
  }
  if (object.morphCount > object.morphs.size) {
    notes.push(
      `Showing ${object.morphs.size} of ${object.morphCount} facial controls. Saved tracks outside this list still play.`,
    );
  }
  if (isBoneProperty(channel)) {
    notes.push(
      offered
        ? "Local rotation of this exact named bone. Saved keys override imported clips after they update. Unkeyed bones keep their clip animation."
        : "This bone is missing, ambiguous or outside this character’s editable rig. Its saved keys are preserved.",
    );
  }
  if (object.ambiguousBones.length > 0) {
    notes.push(
      `Duplicate bone names cannot be keyed: ${object.ambiguousBones.join(", ")}. Give these bones unique names in the source rig.`,
    );
  }
  if (object.bonesTruncated) {
    notes.push(
      "This hierarchy exceeds the rig inspection limit of 8,192 objects or 128 nested levels. Bone binding is disabled until the hierarchy is reduced.",
    );
  } else if (object.bones.size === 512 && object.boneCount > 512) {
    notes.push(
      `Showing 512 unique bone controls from ${object.boneCount} named bones. Uniquely named saved channels outside this list still play.`,
    );
  }
  if (channel === "opacity" && object.opacity === null) notes.push("Choose a mesh to edit material opacity.");
  return notes;
}

export function KeyframeInspector(props: KeyframeInspectorProps) {
  const { editor, object, identity, channel, onChannel, samples, frame, disabled } = props;
  const { state, dispatch } = editor;
  const { document } = state;
  const transformDisabled = disabled || props.cameraEditing;

  const pose: Partial<Pose> = {};
  for (const { property } of transforms) {
    const value = currentValue(samples, object, identity, property);
    if (Array.isArray(value)) (pose as Record<string, number[]>)[property] = value;
  }

  const keyValue = useCallback(
    (property: MotionProperty, value: number[]) => {
      onChannel(property);
      dispatch({ type: "edit", edit: keyEdit(state.document, identity, property, frame, value) });
    },
    [dispatch, identity, onChannel, state.document, frame],
  );
  const keyWhole = useCallback(
    (property: MotionProperty, key: MotionKey) => {
      onChannel(property);
      dispatch({ type: "edit", edit: { type: "key", target: identity, property, key } });
    },
    [dispatch, identity, onChannel],
  );

  const keyAt = (property: MotionProperty) =>
    document.tracks
      .find((track) => track.target === identity && track.property === property)
      ?.keys.find((key) => key.frame === frame);

  const morphs = [...object.morphs.keys()];
  const bones = [...object.bones.keys()];
  const unavailable =
    (isMorphProperty(channel) || isBoneProperty(channel)) && !offersChannel(object, channel);
  const complete = pose.position && pose.quaternion && pose.scale;

  return (
    <div className="flex flex-col gap-2">
      <section aria-label="Object transform" className={sectionClass}>
        <h3 className="flex justify-between font-semibold">
          Transform <span className={noteClass}>Frame {frame}</span>
        </h3>
        <p className={noteClass}>Changes add a key at frame {frame}. Enter applies; Escape cancels.</p>
        {transforms.map(({ property, label }) =>
          pose[property] ? (
            <TransformRow
              key={property}
              property={property}
              label={label}
              value={pose[property]}
              keyAtFrame={keyAt(property)}
              frame={frame}
              disabled={transformDisabled}
              selected={channel === property}
              onChannel={onChannel}
              onKeyValue={keyValue}
              onKey={keyWhole}
            />
          ) : null,
        )}
        <button
          type="button"
          className={buttonClass}
          disabled={transformDisabled || !complete}
          onClick={() =>
            complete && dispatch({ type: "pose", edits: poseEdits(document, identity, frame, pose as Pose) })
          }
        >
          Key all transforms
        </button>
      </section>
      <label className="flex flex-col gap-1">
        Curve / other property
        <select
          aria-label="Animation property"
          className={fieldClass}
          value={channel}
          onChange={(event) => onChannel(event.target.value as MotionProperty)}
        >
          <optgroup label="Object">
            {chooserOrder.map((property) => (
              <option key={property} value={property}>
                {propertyLabel(property)}
              </option>
            ))}
          </optgroup>
          {morphs.length > 0 && (
            <optgroup label="Facial performance">
              {morphs.map((name) => (
                <option key={name} value={`morph:${name}`}>
                  {name}
                </option>
              ))}
            </optgroup>
          )}
          {bones.length > 0 && (
            <optgroup label="Rig rotations">
              {bones.map((name) => (
                <option key={name} value={`bone:${name}`}>
                  {name}
                </option>
              ))}
            </optgroup>
          )}
          {unavailable && <option value={channel}>{propertyLabel(channel)} (unavailable)</option>}
        </select>
      </label>
      {channelNotes(object, channel).map((note) => (
        <p key={note} className={noteClass}>
          {note}
        </p>
      ))}
      {!transforms.some((item) => item.property === channel) && (
        <PropertyKeyEditor
          key={`${identity}\n${channel}`}
          property={channel}
          value={currentValue(samples, object, identity, channel)}
          keyAtFrame={keyAt(channel)}
          frame={frame}
          disabled={disabled || unavailable}
          onKey={keyWhole}
        />
      )}
    </div>
  );
}
