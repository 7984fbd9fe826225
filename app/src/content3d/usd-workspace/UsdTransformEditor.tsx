// Position, rotation and scale of the selected prim relative to its original placement, queued as
// one `transform` edit holding only the rows the user changed.
import { useState } from "react";
import type { UsdEdit } from "../../agent";
import { INVALID_TIME_CODE_MESSAGE, readPlacement, timeCode, type Vector3 } from "./placement";
import { degreesFromQuaternion, quaternionFromDegrees } from "./rotation";
import type { PropertyItem } from "./sceneReads";
import { button, field } from "./styles";

type Row = "translation" | "rotation" | "scale";
const rows: { row: Row; label: string }[] = [
  { row: "translation", label: "Position" },
  { row: "rotation", label: "Rotation" },
  { row: "scale", label: "Scale" },
];
const axes = ["X", "Y", "Z"];
const visibilityButtons = [
  { label: "Hide", value: "invisible" },
  { label: "Show", value: "inherited" },
] as const;

const texts = (values: readonly number[]) => values.map((v) => String(Math.round(v * 1e6) / 1e6 + 0));

function parsed(values: readonly string[]): Vector3 | null {
  const numbers = values.map((text) => (text.trim() === "" ? NaN : Number(text)));
  return numbers.every(Number.isFinite) ? (numbers as Vector3) : null;
}

export interface UsdTransformEditorProps {
  prim: string;
  properties: readonly PropertyItem[];
  disabled: boolean;
  onQueue: (edit: UsdEdit) => void;
}

export function UsdTransformEditor({ prim, properties, disabled, onQueue }: UsdTransformEditorProps) {
  const [values, setValues] = useState<Record<Row, string[]>>(() => {
    const start = readPlacement(properties);
    return {
      translation: texts(start.translation),
      rotation: texts(degreesFromQuaternion(start.quaternion)),
      scale: texts(start.scale),
    };
  });
  const [changed, setChanged] = useState<Set<Row>>(new Set());
  const [time, setTime] = useState("");
  const [timeProblem, setTimeProblem] = useState(false);

  const edit = (row: Row, axis: number, text: string) => {
    setValues((current) => ({ ...current, [row]: current[row].map((v, i) => (i === axis ? text : v)) }));
    setChanged((current) => new Set(current).add(row));
  };
  const changedValues = [...changed].map((row) => [row, parsed(values[row])] as const);
  const valid = changedValues.length > 0 && changedValues.every(([, v]) => v !== null);
  const queueAtTime = (edit: Extract<UsdEdit, { op: "transform" | "visibility" }>) => {
    const at = timeCode(time);
    setTimeProblem(at === null);
    if (at === null) return false;
    onQueue({ ...edit, ...at });
    return true;
  };

  const addChange = () => {
    const transform: Extract<UsdEdit, { op: "transform" }> = { op: "transform", prim };
    for (const [row, value] of changedValues) {
      if (value === null) return;
      if (row === "rotation") transform.quaternion = quaternionFromDegrees(value);
      else transform[row] = value;
    }
    if (queueAtTime(transform)) setChanged(new Set());
  };

  return (
    <fieldset className="space-y-1 rounded border border-neutral-800 p-2" disabled={disabled}>
      <legend className="px-1 text-neutral-200">Position, rotation and scale</legend>
      <p className="text-neutral-500">
        Adjustments relative to the model’s original placement. Zero position and rotation, and a scale of 1,
        keep it unchanged.
      </p>
      {rows.map(({ row, label }) => (
        <div key={row} className="flex items-center gap-1">
          <span className="w-16">{label}</span>
          {axes.map((axis, index) => (
            <input
              key={axis}
              type="number"
              step={0.1}
              aria-label={`${label} ${axis}`}
              value={values[row][index]}
              onChange={(event) => edit(row, index, event.target.value)}
              className={`${field} w-20`}
            />
          ))}
        </div>
      ))}
      <p className="text-neutral-400">Animation timing</p>
      <label className="flex items-center gap-1">
        Time code
        <input
          value={time}
          onChange={(event) => setTime(event.target.value)}
          inputMode="decimal"
          className={`${field} w-20`}
        />
      </label>
      {timeProblem && <p className="text-rose-400">{INVALID_TIME_CODE_MESSAGE}</p>}
      <div className="flex gap-1">
        <button type="button" className={button} disabled={!valid} onClick={addChange}>
          Add change
        </button>
        {visibilityButtons.map(({ label, value }) => (
          <button
            key={value}
            type="button"
            className={button}
            onClick={() => queueAtTime({ op: "visibility", prim, value })}
          >
            {label}
          </button>
        ))}
      </div>
    </fieldset>
  );
}
