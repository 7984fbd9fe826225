// One authored property of the selected prim: its value, editable when it is a plain attribute
// value, and its time samples.
import { useState } from "react";
import type { UsdEdit } from "../../agent";
import { INVALID_TIME_CODE_MESSAGE, timeCode } from "./placement";
import { INVALID_VALUE_MESSAGE, isEditable, parseValue, valueText } from "./propertyValue";
import type { PropertyItem } from "./sceneReads";
import { button, field } from "./styles";
import { UsdSampleList } from "./UsdSampleList";

export interface UsdPropertyRowProps {
  projectId: string;
  path: string;
  revision: string;
  prim: string;
  property: PropertyItem;
  disabled: boolean;
  onQueue: (edit: UsdEdit) => void;
}

function shownValue(property: PropertyItem): string {
  const value = property.value ?? property.targets;
  return value === undefined || value === null ? "No authored value" : valueText(value);
}

export function UsdPropertyRow(props: UsdPropertyRowProps) {
  const { prim, property, disabled, onQueue } = props;
  const editable = isEditable(property.kind, property.value);
  const [text, setText] = useState(() => (editable ? valueText(property.value) : ""));
  const [time, setTime] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const [samplesOpen, setSamplesOpen] = useState(false);
  const samples = typeof property.sampleCount === "number" ? property.sampleCount : 0;

  const addChange = () => {
    const parsed = parseValue(property.type, text);
    const at = timeCode(time);
    if (parsed === null || at === null) {
      setProblem(parsed === null ? INVALID_VALUE_MESSAGE : INVALID_TIME_CODE_MESSAGE);
      return;
    }
    setProblem(null);
    onQueue({ op: "set_attribute", prim, property: property.name, value: parsed.value, ...at });
  };

  return (
    <li className="space-y-1 border-t border-neutral-800 py-1">
      <p>
        <span className="text-neutral-200">{property.name}</span>{" "}
        <span className="text-neutral-500">
          {property.type ?? property.kind ?? ""}
          {samples > 0 && ` · ${samples} samples`}
        </span>
      </p>
      {editable ? (
        <div className="flex flex-wrap items-center gap-1">
          <input
            aria-label={`Value of ${property.name}`}
            value={text}
            onChange={(event) => setText(event.target.value)}
            className={`${field} min-w-0 flex-1`}
          />
          <input
            aria-label={`Time code of ${property.name}`}
            placeholder="Time code"
            value={time}
            onChange={(event) => setTime(event.target.value)}
            className={`${field} w-20`}
          />
          <button type="button" className={button} disabled={disabled} onClick={addChange}>
            Add change
          </button>
        </div>
      ) : (
        <p className="break-all text-neutral-400">{shownValue(property)}</p>
      )}
      {problem && <p className="text-rose-400">{problem}</p>}
      {samples > 0 && (
        <button type="button" className={button} onClick={() => setSamplesOpen((open) => !open)}>
          {samplesOpen ? "Hide samples" : "Inspect samples"}
        </button>
      )}
      {samplesOpen && (
        <UsdSampleList
          {...props}
          property={property.name}
          onChoose={(at, value) => {
            setTime(String(at));
            setText(valueText(value));
          }}
        />
      )}
    </li>
  );
}
