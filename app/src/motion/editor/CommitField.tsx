// A field that sends its text when the user leaves it or presses Enter, not on every keystroke, and
// keeps the typed text until the value it stands for changes.
import { useState } from "react";
import { fieldClass } from "./styles";

export interface CommitFieldProps {
  name: string;
  value: string;
  type?: "text" | "number";
  min?: number;
  max?: number;
  step?: number;
  maxLength?: number;
  disabled?: boolean;
  className?: string;
  /** Show the value again after a commit, so a refused text does not linger. */
  resetOnCommit?: boolean;
  onCommit: (text: string) => void;
}

export function CommitField({
  value,
  onCommit,
  name,
  type = "number",
  className = "w-20",
  resetOnCommit = false,
  ...rest
}: CommitFieldProps) {
  const [typed, setTyped] = useState({ value, text: value });
  const shown = typed.value === value ? typed : { value, text: value };
  if (shown !== typed) setTyped(shown);
  return (
    <input
      {...rest}
      type={type}
      aria-label={name}
      className={`${fieldClass} ${className}`}
      value={shown.text}
      onChange={(event) => setTyped({ value, text: event.target.value })}
      onBlur={() => {
        if (shown.text === value) return;
        onCommit(shown.text);
        if (resetOnCommit) setTyped({ value, text: value });
      }}
      onKeyDown={(event) => {
        if (event.key === "Enter") event.currentTarget.blur();
      }}
    />
  );
}

/** A committed number field's text as a number; null for an empty or non-finite text. */
export function committedNumber(text: string): number | null {
  if (text.trim() === "") return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}
