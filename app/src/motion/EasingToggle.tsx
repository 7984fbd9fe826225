import { useId, useRef, useState } from "react";
import type { KeyboardEvent } from "react";
import { ChevronDown, ChevronUp, Spline } from "lucide-react";
import { motion, useReducedMotion } from "motion/react";
import { EasingEditor } from "./EasingEditor";
import type { EasingEditorProps, EasingValue } from "./EasingEditor";

export interface EasingToggleProps<V extends EasingValue> extends EasingEditorProps<V> {
  label?: string;
}

/** A disclosure button that opens the easing editor below it. */
export function EasingToggle<V extends EasingValue>({
  label = "Easing",
  onChange,
  ...editor
}: EasingToggleProps<V>) {
  const [open, setOpen] = useState(false);
  // Set by Escape: a field that commits as focus leaves it must not change the key.
  const discarding = useRef(false);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const regionId = useId();
  const reduceMotion = useReducedMotion();
  const { interpolation } = editor.value;

  const toggle = () => {
    if (!open) discarding.current = false;
    setOpen(!open);
  };

  const closeOnEscape = (event: KeyboardEvent) => {
    if (event.key !== "Escape") return;
    event.stopPropagation();
    discarding.current = true;
    buttonRef.current?.focus();
    setOpen(false);
  };

  return (
    <div className="flex flex-col gap-1">
      <button
        ref={buttonRef}
        type="button"
        aria-label={label}
        title={`${label} · ${interpolation === "bezier" ? "Custom" : interpolation}`}
        aria-expanded={open}
        aria-controls={open ? regionId : undefined}
        className="inline-flex items-center gap-1 self-start rounded px-1.5 py-0.5 text-xs hover:bg-neutral-800"
        onClick={toggle}
      >
        <Spline aria-hidden size={14} />
        <span>Easing</span>
        {open ? <ChevronUp aria-hidden size={14} /> : <ChevronDown aria-hidden size={14} />}
      </button>
      {open && (
        <motion.div
          id={regionId}
          role="region"
          aria-label={`${label} controls`}
          initial={reduceMotion ? false : { opacity: 0, y: -4 }}
          animate={{ opacity: 1, y: 0 }}
          transition={{ duration: 0.12 }}
          onKeyDown={closeOnEscape}
        >
          <EasingEditor
            {...editor}
            onChange={(next: V) => {
              if (!discarding.current) onChange(next);
            }}
          />
        </motion.div>
      )}
    </div>
  );
}
