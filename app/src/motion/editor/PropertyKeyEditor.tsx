// The value editor of a channel other than the three transforms: visibility, opacity, a facial
// control or a bone's rotation.
import { useState } from "react";
import type { MotionKey, MotionProperty, MotionValue } from "../document";
import { EasingToggle } from "../EasingToggle";
import { isBoneProperty, isUnitIntervalProperty, propertyLabel } from "../properties";
import { degreesToQuaternion, quaternionToDegrees } from "./rotation";
import { buttonClass, fieldClass } from "./styles";
import { fieldText } from "./transformFields";

export interface PropertyKeyEditorProps {
  property: MotionProperty;
  /** The channel's current value; without one the editor is not shown. */
  value: MotionValue | undefined;
  keyAtFrame: MotionKey | undefined;
  frame: number;
  disabled: boolean;
  onKey: (property: MotionProperty, key: MotionKey) => void;
}

function textsOf(property: MotionProperty, value: MotionValue): string[] {
  if (typeof value === "boolean") return [String(value)];
  if (typeof value === "number") return [fieldText(value)];
  return isBoneProperty(property) ? quaternionToDegrees(value).map(fieldText) : value.map(fieldText);
}

/** The key "Set keyframe" sends: the easing of the key already there, else hold or linear. */
export function propertyKey(
  property: MotionProperty,
  frame: number,
  value: MotionValue,
  existing?: MotionKey,
): MotionKey {
  const interpolation = existing?.interpolation ?? (property === "visible" ? "hold" : "linear");
  const key: MotionKey = { frame, value, interpolation };
  if (interpolation === "bezier" && existing?.bezier) key.bezier = [...existing.bezier];
  return key;
}

export function PropertyKeyEditor({
  property,
  value,
  keyAtFrame,
  frame,
  disabled,
  onKey,
}: PropertyKeyEditorProps) {
  const content = JSON.stringify([
    frame,
    isBoneProperty(property) ? keyAtFrame?.value : value,
    keyAtFrame?.interpolation,
  ]);
  const [edited, setEdited] = useState({
    content,
    texts: value === undefined ? [] : textsOf(property, value),
  });
  const shown =
    edited.content === content
      ? edited
      : { content, texts: value === undefined ? [] : textsOf(property, value) };
  if (shown !== edited) setEdited(shown);
  if (value === undefined) return null;

  const label = propertyLabel(property);
  const setText = (index: number, text: string) => {
    const texts = [...shown.texts];
    texts[index] = text;
    setEdited({ content, texts });
  };
  const typed = (): MotionValue => {
    if (property === "visible") return shown.texts[0] === "true";
    const numbers = shown.texts.map((text) => (text.trim() === "" ? NaN : Number(text)));
    return isBoneProperty(property) ? degreesToQuaternion(numbers) : numbers[0];
  };
  const easing: MotionKey = keyAtFrame ?? { frame, value, interpolation: "linear" };

  return (
    <section aria-label={`${label} keyframe`} className="flex flex-col gap-1">
      <div className="flex flex-wrap items-center gap-1">
        {property === "visible" ? (
          <label className="flex items-center gap-1">
            <input
              type="checkbox"
              disabled={disabled}
              checked={shown.texts[0] === "true"}
              onChange={(event) => setText(0, String(event.target.checked))}
            />
            Visible
          </label>
        ) : isBoneProperty(property) ? (
          ["X", "Y", "Z"].map((axis, index) => (
            <label key={axis} className="flex items-center gap-0.5">
              {axis}
              <input
                type="number"
                aria-label={`${label} ${axis}`}
                step={1}
                className={`${fieldClass} w-16`}
                disabled={disabled}
                value={shown.texts[index]}
                onChange={(event) => setText(index, event.target.value)}
              />
              °
            </label>
          ))
        ) : (
          <label className="flex items-center gap-1">
            Amount
            <input
              type="number"
              aria-label={`${label} amount`}
              step={0.01}
              min={0}
              max={1}
              className={`${fieldClass} w-20`}
              disabled={disabled}
              value={shown.texts[0]}
              onChange={(event) => setText(0, event.target.value)}
            />
          </label>
        )}
        <button
          type="button"
          className={buttonClass}
          disabled={disabled}
          onClick={() => onKey(property, propertyKey(property, frame, typed(), keyAtFrame))}
        >
          Set keyframe
        </button>
      </div>
      {property !== "visible" && (
        <EasingToggle
          label={`${label} easing`}
          bounded={isUnitIntervalProperty(property)}
          disabled={disabled}
          value={easing}
          onChange={(key) => onKey(property, key)}
        />
      )}
    </section>
  );
}
