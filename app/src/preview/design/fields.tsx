// The inspector's field editors: one row per kit field, each sending its value to the designer.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { UiProp, UiThemeEntry, UiValue } from "../../agent";
import {
  codeOfValue,
  fieldNumber,
  hexColour,
  listFromText,
  maxTextLength,
  scrubbed,
  setByCode,
  sixDigitColour,
  typedNumber,
  type NumberRange,
} from "./fieldValues";
import { springChoices, springCurve, type UiField } from "./kit";

/** A draft of a value that starts afresh whenever the value changes. */
function useDraft(value: string): [string, (draft: string) => void] {
  const [state, setState] = useState({ value, draft: value });
  if (state.value !== value) {
    setState({ value, draft: value });
    return [value, (draft) => setState({ value, draft })];
  }
  return [state.draft, (draft) => setState({ value, draft })];
}

/**
 * Sends a field's new value unless it is the value already, or it is left with what it last sent
 * while its value has not caught up yet. Leaving a field just committed with Enter must not send
 * the same edit again: the part may have moved in the code meanwhile, so the repeat fails, and
 * while it runs the designer is busy and a click on Undo does nothing.
 */
function useCommit<T>(value: T | undefined, onCommit: (next: T) => void) {
  const last = useRef<{ value: T | undefined; sent: T } | null>(null);
  return (next: T, leaving = false) => {
    const sent = last.current;
    if (next === value || (leaving && sent !== null && sent.value === value && sent.sent === next)) return;
    last.current = { value, sent: next };
    onCommit(next);
  };
}

const inputClass = "min-w-0 rounded border border-neutral-700 bg-neutral-900 px-1 py-0.5 text-neutral-100";
const colourDelayMs = 400;

export function TextField({
  value,
  onCommit,
  label,
  disabled,
}: {
  value: string;
  onCommit: (text: string) => void;
  label: string;
  disabled?: boolean;
}) {
  const [draft, setDraft] = useDraft(value);
  const send = useCommit(value, onCommit);
  return (
    <input
      aria-label={label}
      className={inputClass}
      value={draft}
      maxLength={maxTextLength}
      disabled={disabled}
      onChange={(event) => setDraft(event.target.value.slice(0, maxTextLength))}
      onBlur={() => send(draft, true)}
      onKeyDown={(event) => {
        if (event.key === "Enter") send(draft);
        if (event.key === "Escape") setDraft(value);
      }}
    />
  );
}

export function NumberField({
  value,
  range,
  placeholder,
  label,
  scrubLabel,
  locked,
  onCommit,
}: {
  value: number | undefined;
  range: NumberRange;
  placeholder?: number;
  label: string;
  /** The text dragged sideways to scrub; "↔" when none. */
  scrubLabel?: string;
  locked: boolean;
  onCommit: (value: number) => void;
}) {
  const shown = value === undefined ? "" : String(value);
  const [draft, setDraft] = useDraft(shown);
  const scrub = useRef<{ x: number; start: number; moved: boolean; result: number } | null>(null);

  const send = useCommit(value, onCommit);
  const commitText = (text: string, leaving: boolean) => {
    const typed = typedNumber(text);
    if (typed === undefined) return;
    const next = fieldNumber(typed, range);
    send(next, leaving);
    setDraft(String(next));
  };
  const stepBy = (steps: number) => {
    const from = typedNumber(draft) ?? placeholder ?? 0;
    const next = fieldNumber(from + steps * range.step, range);
    setDraft(String(next));
    send(next);
  };
  const startScrub = (event: ReactPointerEvent<HTMLElement>) => {
    if (locked || event.button !== 0) return;
    event.preventDefault();
    const start = typedNumber(draft) ?? placeholder ?? 0;
    scrub.current = { x: event.clientX, start, moved: false, result: start };
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const moveScrub = (event: ReactPointerEvent<HTMLElement>) => {
    const state = scrub.current;
    if (!state) return;
    const dx = event.clientX - state.x;
    if (!state.moved && Math.abs(dx) <= 2) return;
    state.moved = true;
    state.result = scrubbed(state.start, dx, range);
    setDraft(String(state.result));
  };
  const endScrub = () => {
    const state = scrub.current;
    scrub.current = null;
    if (state?.moved) send(state.result);
  };
  return (
    <span className="flex min-w-0 items-center gap-1">
      <span
        title="Drag to change"
        className={`cursor-ew-resize select-none text-neutral-500 ${locked ? "opacity-50" : ""}`}
        onPointerDown={startScrub}
        onPointerMove={moveScrub}
        onPointerUp={endScrub}
        onPointerCancel={() => (scrub.current = null)}
      >
        {scrubLabel ?? "↔"}
      </span>
      <input
        aria-label={label}
        inputMode="decimal"
        className={`${inputClass} w-20`}
        value={draft}
        placeholder={placeholder === undefined ? undefined : String(placeholder)}
        onChange={(event) => setDraft(event.target.value)}
        onBlur={() => commitText(draft, true)}
        onKeyDown={(event) => {
          if (event.key === "Enter") commitText(draft, false);
          if (event.key === "ArrowUp" || event.key === "ArrowDown") {
            event.preventDefault();
            stepBy((event.key === "ArrowUp" ? 1 : -1) * (event.shiftKey ? 10 : 1));
          }
        }}
      />
    </span>
  );
}

export function ColourField({
  value,
  label,
  onCommit,
}: {
  value: string;
  label: string;
  onCommit: (colour: string) => void;
}) {
  const [text, setText] = useDraft(value);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return (
    <span className="flex items-center gap-1">
      <input
        type="color"
        aria-label={`${label} picker`}
        value={sixDigitColour.test(value) ? value.toLowerCase() : "#000000"}
        onChange={(event) => {
          const picked = event.target.value;
          clearTimeout(timer.current);
          timer.current = setTimeout(() => {
            if (picked !== value) onCommit(picked);
          }, colourDelayMs);
        }}
        className="h-5 w-6 border-0 bg-transparent p-0"
      />
      <input
        aria-label={label}
        className={`${inputClass} w-20`}
        value={text}
        onChange={(event) => setText(event.target.value)}
        onBlur={() => {
          if (text !== value && hexColour.test(text)) onCommit(text);
        }}
      />
    </span>
  );
}

export function ThemeColourField({
  prop,
  field,
  colours,
  onCommit,
}: {
  prop: UiProp | undefined;
  field: UiField;
  colours: readonly UiThemeEntry[];
  onCommit: (value: UiValue) => void;
}) {
  const token = prop?.token;
  const entry = token === undefined ? undefined : colours.find((colour) => colour.name === token);
  const shown =
    (typeof prop?.value === "string" && prop.literal ? prop.value : undefined) ??
    (typeof entry?.value === "string" ? entry.value : undefined) ??
    (typeof field.fallback === "string" ? field.fallback : "");
  return (
    <span className="flex items-center gap-1">
      {entry ? (
        <span title={`theme.${entry.name}: ${String(entry.value)}`} className="flex items-center gap-1">
          <span className="inline-block h-3 w-3 rounded-sm" style={{ background: String(entry.value) }} />
          {entry.name}
        </span>
      ) : (
        <ColourField value={shown} label={field.label} onCommit={onCommit} />
      )}
      <select
        title="Use a colour of the theme"
        aria-label={`${field.label} from the theme`}
        value={entry ? entry.name : ""}
        onChange={(event) => onCommit(event.target.value === "" ? shown : { token: event.target.value })}
        className="w-6 rounded border border-neutral-700 bg-neutral-900"
      >
        <option value="">◆ Own colour</option>
        {colours.map((colour) => (
          <option key={colour.name} value={colour.name}>
            {colour.name} {String(colour.value)}
          </option>
        ))}
      </select>
    </span>
  );
}

function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function SpringPicker({ value, onCommit }: { value: string; onCommit: (preset: string) => void }) {
  const known = (springChoices as readonly string[]).includes(value);
  const curve = known ? springCurve(value) : [];
  return (
    <span className="flex flex-col gap-1">
      <span className="flex flex-wrap gap-1">
        {springChoices.map((choice) => (
          <button
            key={choice}
            type="button"
            aria-pressed={choice === value}
            onClick={() => choice !== value && onCommit(choice)}
            className={`rounded px-1.5 py-0.5 ${choice === value ? "bg-sky-700 text-white" : "bg-neutral-800 hover:bg-neutral-700"}`}
          >
            {capitalised(choice)}
          </button>
        ))}
      </span>
      {known ? (
        <svg width={100} height={34} viewBox="0 0 100 34" aria-label="Spring curve">
          <line x1={0} x2={100} y1={8} y2={8} stroke="#475569" strokeDasharray="3 2" />
          <polyline
            fill="none"
            stroke="#38bdf8"
            points={curve.map((sample, i) => `${(100 * i) / 63},${30 - 22 * sample}`).join(" ")}
          />
        </svg>
      ) : (
        <span className="text-neutral-500">Set in the code: {value}</span>
      )}
    </span>
  );
}

function numberOrUndefined(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

export function FieldEditor({
  field,
  prop,
  locked,
  onCommit,
}: {
  field: UiField;
  prop: UiProp | undefined;
  locked: boolean;
  onCommit: (value: UiValue) => void;
}) {
  const value = prop?.value;
  const range = { step: field.step ?? 1, min: field.min, max: field.max };
  switch (field.type) {
    case "boolean":
      return (
        <input
          type="checkbox"
          aria-label={field.label}
          checked={typeof value === "boolean" ? value : field.fallback === true}
          onChange={(event) => onCommit(event.target.checked)}
        />
      );
    case "select":
      return (
        <select
          aria-label={field.label}
          className={inputClass}
          value={typeof value === "string" ? value : String(field.fallback ?? "")}
          onChange={(event) => onCommit(event.target.value)}
        >
          {(field.options ?? []).map((option) => (
            <option key={option}>{option}</option>
          ))}
        </select>
      );
    case "list": {
      const list = Array.isArray(value) ? value : Array.isArray(field.fallback) ? field.fallback : [];
      return (
        <TextField
          label={field.label}
          value={list.map(String).join(", ")}
          onCommit={(text) => {
            const entries = listFromText(text);
            if (entries) onCommit(entries);
          }}
        />
      );
    }
    case "spring":
      return (
        <SpringPicker
          value={typeof value === "string" ? value : String(field.fallback ?? "none")}
          onCommit={onCommit}
        />
      );
    case "color":
      return (
        <ColourField
          label={field.label}
          value={typeof value === "string" ? value : String(field.fallback ?? "")}
          onCommit={onCommit}
        />
      );
    case "vec3": {
      const vector =
        Array.isArray(value) && value.length === 3
          ? value.map((item) => numberOrUndefined(item) ?? 0)
          : [0, 0, 0];
      return (
        <span className="flex gap-1">
          {["x", "y", "z"].map((axis, index) => (
            <NumberField
              key={axis}
              label={`${field.label} ${axis}`}
              scrubLabel={axis}
              value={vector[index]}
              range={range}
              locked={locked}
              onCommit={(next) => onCommit(vector.map((item, i) => (i === index ? next : item)))}
            />
          ))}
        </span>
      );
    }
    case "number":
      return (
        <NumberField
          label={field.label}
          value={numberOrUndefined(value)}
          range={range}
          placeholder={numberOrUndefined(field.fallback)}
          locked={locked}
          onCommit={onCommit}
        />
      );
    default:
      return (
        <TextField label={field.label} value={typeof value === "string" ? value : ""} onCommit={onCommit} />
      );
  }
}

export function FieldRow({
  field,
  prop,
  colours,
  locked,
  onCommit,
}: {
  field: UiField;
  prop: UiProp | undefined;
  colours: readonly UiThemeEntry[];
  locked: boolean;
  onCommit: (value: UiValue) => void;
}) {
  const byCode = setByCode(prop, colours);
  const removable =
    prop !== undefined && (prop.literal || prop.token !== undefined) && field.type !== "boolean";
  return (
    <div className="flex items-center gap-2">
      <span title={field.name} className="w-24 shrink-0 text-neutral-400">
        {field.label}
      </span>
      {byCode && prop ? (
        <code title={`${codeOfValue(prop)} (set by code)`} className="truncate text-amber-300">
          {codeOfValue(prop)}
        </code>
      ) : field.type === "color" && colours.length > 0 ? (
        <ThemeColourField prop={prop} field={field} colours={colours} onCommit={onCommit} />
      ) : (
        <FieldEditor field={field} prop={prop} locked={locked} onCommit={onCommit} />
      )}
      {removable && !byCode && (
        <button
          type="button"
          title="Remove: use the kit's default"
          className="text-neutral-500 hover:text-neutral-200"
          onClick={() => onCommit(null)}
        >
          ×
        </button>
      )}
    </div>
  );
}
