// A labelled input on one row, holding its text as typed; the tool reads it as a number when it acts.
import type { InputHTMLAttributes } from "react";
import { fieldClass } from "./editor/styles";

export interface FieldRowProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "onChange" | "value"> {
  label: string;
  /** The accessible name, when it differs from the visible label. */
  name?: string;
  value: string;
  width?: string;
  onChange: (text: string) => void;
}

export function FieldRow({ label, name = label, value, width = "w-20", onChange, ...rest }: FieldRowProps) {
  return (
    <label className="flex items-center justify-between gap-2">
      <span>{label}</span>
      <input
        type="number"
        {...rest}
        aria-label={name}
        className={`${fieldClass} ${width}`}
        value={value}
        onChange={(event) => onChange(event.target.value)}
      />
    </label>
  );
}
