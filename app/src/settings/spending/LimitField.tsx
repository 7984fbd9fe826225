// One dollar limit, committed when the field loses focus; typing alone saves nothing. The caller
// keys it by the stored value, so a new stored value starts the field afresh.
import { useState } from "react";
import { committedLimit, type SpendingLimit } from "./spendingRecord";

export function LimitField(props: {
  field: SpendingLimit;
  label: string;
  stored: number;
  onCommit: (field: SpendingLimit, value: number) => void;
}) {
  const { field, label, stored, onCommit } = props;
  const [text, setText] = useState(String(stored));
  return (
    <label className="flex items-center gap-1 text-sm">
      {label}
      <span className="text-neutral-400">$</span>
      <input
        aria-label={label}
        inputMode="decimal"
        className="w-20 rounded border border-neutral-700 bg-neutral-900 px-2 py-1"
        value={text}
        onChange={(event) => setText(event.target.value)}
        onBlur={() => {
          const value = committedLimit(field, text);
          setText(String(value ?? stored));
          if (value !== undefined) onCommit(field, value);
        }}
      />
    </label>
  );
}
