// One transform channel of the selected object: its label, key button, easing and three fields.
import { memo, useState } from "react";
import type { KeyboardEvent } from "react";
import type { MotionKey, MotionProperty } from "../document";
import { EasingToggle } from "../EasingToggle";
import { buttonClass, fieldClass } from "./styles";
import { fieldComponents, fieldText, finiteAxesError, rowCommit } from "./transformFields";

export interface TransformRowProps {
  property: MotionProperty;
  label: string;
  /** The pose value at the frame. */
  value: readonly number[];
  keyAtFrame: MotionKey | undefined;
  frame: number;
  disabled: boolean;
  selected: boolean;
  onChannel: (property: MotionProperty) => void;
  onKeyValue: (property: MotionProperty, value: number[]) => void;
  onKey: (property: MotionProperty, key: MotionKey) => void;
}

const axes = ["X", "Y", "Z"];

interface Fields {
  content: string;
  texts: string[];
  message: string | null;
}

export const TransformRow = memo(function TransformRow(props: TransformRowProps) {
  const { property, label, value, keyAtFrame, disabled } = props;
  const rotation = property === "quaternion";
  const content = JSON.stringify([value, disabled]);
  const reset = (): Fields => ({
    content,
    texts: fieldComponents(value, rotation).map(fieldText),
    message: null,
  });
  const [fields, setFields] = useState<Fields>(reset);
  // A new pose, or a change of the lock, shows the pose again.
  const shown = fields.content === content ? fields : reset();
  if (shown !== fields) setFields(shown);

  const commit = (force: boolean, texts = shown.texts) => {
    if (disabled) return;
    const result = rowCommit({ texts, value, rotation, force });
    if (result.kind === "none") return;
    if (result.kind === "error") {
      setFields({ ...shown, texts, message: finiteAxesError });
      return;
    }
    setFields({ ...shown, texts, message: null });
    props.onKeyValue(property, result.value);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") event.currentTarget.blur();
    if (event.key === "Escape") setFields(reset());
  };

  const lower = label.toLowerCase();
  const keyLabel = keyAtFrame ? "Update key" : "Add key";
  const easingValue: MotionKey = keyAtFrame ?? {
    frame: props.frame,
    value: [...value],
    interpolation: "linear",
  };
  return (
    <div className="flex flex-col gap-1" data-selected={props.selected || undefined}>
      <div className="flex items-center gap-1">
        <button
          type="button"
          className={`${buttonClass} w-24 text-left`}
          aria-pressed={props.selected}
          onClick={() => props.onChannel(property)}
        >
          {rotation ? `${label} (°)` : label}
        </button>
        <button
          type="button"
          className={buttonClass}
          aria-label={`${keyAtFrame ? "Update" : "Add"} ${lower} key`}
          disabled={disabled}
          onClick={() => commit(true)}
        >
          {keyLabel}
        </button>
        <EasingToggle
          label={`${label} easing`}
          value={easingValue}
          disabled={disabled}
          onChange={(key) => props.onKey(property, key)}
        />
      </div>
      <div className="flex gap-1">
        {axes.map((axis, index) => (
          <label key={axis} className="flex items-center gap-0.5">
            {axis}
            <input
              type="number"
              aria-label={`${label} ${axis}`}
              step={rotation ? 1 : 0.1}
              className={`${fieldClass} w-20`}
              disabled={disabled}
              value={shown.texts[index]}
              onChange={(event) => {
                const texts = [...shown.texts];
                texts[index] = event.target.value;
                setFields({ ...shown, texts });
              }}
              onBlur={() => commit(false)}
              onKeyDown={onKeyDown}
            />
          </label>
        ))}
      </div>
      {shown.message !== null && (
        <p role="alert" className="text-amber-400">
          {shown.message}
        </p>
      )}
    </div>
  );
});
