import { useRef, useState } from "react";
import type { KeyboardEvent, PointerEvent } from "react";
import type { BezierControls, Interpolation, MotionValue } from "./document";
import { defaultEasingHandles, easeProgress, easingPresets, withEasing } from "./easing";

/** A key, or anything shaped like one, whose outgoing easing is edited. */
export interface EasingValue {
  frame: number;
  value: MotionValue;
  interpolation: Interpolation;
  bezier?: BezierControls;
}

export interface EasingEditorProps<V extends EasingValue> {
  value: V;
  /** Keeps value handles within 0..1: opacity and morph channels and camera moves. */
  bounded?: boolean;
  disabled?: boolean;
  onChange: (value: V) => void;
}

interface Drag {
  index: number;
  pointerId: number;
  // The value range is frozen while a handle moves, so the graph does not rescale under the pointer.
  low: number;
  high: number;
}

interface EditorState {
  /** The incoming value and disabled flag this state belongs to. */
  content: string;
  handles: number[];
  drag: Drag | null;
  error: string;
}

const width = 280;
const height = 200;
const left = 30;
const plotWidth = 220;
const bottom = 175;
const plotHeight = 150;
const handleRadius = 9;
const fieldNames = ["X1", "Y1", "X2", "Y2"];
const interpolationOptions: { value: Interpolation; label: string }[] = [
  { value: "linear", label: "Linear" },
  { value: "smooth", label: "Smooth" },
  { value: "hold", label: "Hold" },
  { value: "bezier", label: "Custom Bézier" },
];

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

function valueRange(handles: readonly number[]): { low: number; high: number } {
  const ys = [handles[1], handles[3]].filter(Number.isFinite);
  return {
    low: Math.min(-0.2, ...ys.map((y) => y - 0.15)),
    high: Math.max(1.2, ...ys.map((y) => y + 0.15)),
  };
}

function sameNumbers(a: readonly number[], b: readonly number[]): boolean {
  return a.length === b.length && a.every((n, i) => n === b[i]);
}

function fieldValue(value: number): number | "" {
  return Number.isFinite(value) ? Math.round(value * 1e4) / 1e4 : "";
}

/** The outgoing easing of a key: the interpolation and a cubic curve with two draggable handles. */
export function EasingEditor<V extends EasingValue>({
  value,
  bounded = false,
  disabled = false,
  onChange,
}: EasingEditorProps<V>) {
  const content = JSON.stringify([
    value.frame,
    value.value,
    value.interpolation,
    value.bezier ?? null,
    disabled,
  ]);
  const initial = (): EditorState => ({
    content,
    handles: [...(value.bezier ?? defaultEasingHandles)],
    drag: null,
    error: "",
  });
  const [stored, setStored] = useState(initial);
  // Event handlers read the newest state even before React has rendered it.
  const latest = useRef(stored);
  const svgRef = useRef<SVGSVGElement>(null);
  const state = stored.content === content ? stored : initial();
  const [minY, maxY] = bounded ? [0, 1] : [-4, 4];

  const current = () => (latest.current.content === content ? latest.current : initial());
  const update = (patch: Partial<EditorState>) => {
    const next = { ...current(), ...patch };
    latest.current = next;
    setStored(next);
  };

  const commit = (handles: number[]) => {
    if (disabled) return;
    const [x1, y1, x2, y2] = handles;
    const inRange =
      handles.every(Number.isFinite) &&
      [x1, x2].every((x) => x >= 0 && x <= 1) &&
      [y1, y2].every((y) => y >= minY && y <= maxY);
    if (!inRange) {
      update({
        handles,
        drag: null,
        error: `Time handles must be 0–1; value handles must be ${minY}–${maxY}.`,
      });
      return;
    }
    update({ handles, drag: null, error: "" });
    if (value.interpolation === "bezier" && value.bezier !== undefined && sameNumbers(value.bezier, handles))
      return;
    onChange(withEasing(value, "bezier", [x1, y1, x2, y2]));
  };

  const chooseInterpolation = (next: Interpolation) => {
    if (next === value.interpolation || disabled) return;
    if (next === "bezier") commit(current().handles);
    else onChange(withEasing(value, next));
  };

  const { low, high } = state.drag ?? valueRange(state.handles);
  const toX = (t: number) => left + plotWidth * t;
  const toY = (v: number) => bottom - ((v - low) / (high - low)) * plotHeight;

  const pointerInCanvas = (event: PointerEvent) => {
    const svg = svgRef.current;
    if (svg === null) return null;
    const rect = svg.getBoundingClientRect();
    const scale = Math.min(rect.width / width, rect.height / height);
    if (!(scale > 0)) return null;
    return {
      x: (event.clientX - rect.left - (rect.width - width * scale) / 2) / scale,
      y: (event.clientY - rect.top - (rect.height - height * scale) / 2) / scale,
    };
  };

  const startDrag = (index: number, event: PointerEvent<SVGCircleElement>) => {
    if (disabled) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    update({ drag: { index, pointerId: event.pointerId, ...valueRange(current().handles) } });
  };

  const moveDrag = (event: PointerEvent) => {
    const { drag, handles } = current();
    if (drag === null || drag.pointerId !== event.pointerId) return;
    const point = pointerInCanvas(event);
    if (point === null) return;
    const next = [...handles];
    next[drag.index * 2] = clamp((point.x - left) / plotWidth, 0, 1);
    next[drag.index * 2 + 1] = clamp(
      drag.low + ((bottom - point.y) / plotHeight) * (drag.high - drag.low),
      minY,
      maxY,
    );
    update({ handles: next });
  };

  const endDrag = (event: PointerEvent) => {
    const { drag, handles } = current();
    if (drag !== null && drag.pointerId === event.pointerId) commit(handles);
  };

  const cancelDrag = (event: PointerEvent) => {
    const { drag } = current();
    if (drag === null || drag.pointerId !== event.pointerId) return;
    update({ handles: [...(value.bezier ?? defaultEasingHandles)], drag: null });
  };

  const nudge = (index: number, event: KeyboardEvent) => {
    const step = event.shiftKey ? 0.1 : 0.01;
    const moves: Record<string, [number, number]> = {
      ArrowLeft: [0, -step],
      ArrowRight: [0, step],
      ArrowDown: [1, -step],
      ArrowUp: [1, step],
    };
    const move = moves[event.key];
    if (move === undefined) return;
    event.preventDefault();
    const [axis, delta] = move;
    const next = [...current().handles];
    const slot = index * 2 + axis;
    // Rounded so that repeated steps store 0.21, not 0.21000000000000002.
    const stepped = Math.round((next[slot] + delta) * 1e10) / 1e10;
    next[slot] = axis === 0 ? clamp(stepped, 0, 1) : clamp(stepped, minY, maxY);
    commit(next);
  };

  const setField = (slot: number, text: string) => {
    const next = [...current().handles];
    next[slot] = text.trim() === "" ? Number.NaN : Number(text);
    update({ handles: next });
  };

  const handles = state.handles;
  const curveDrawable =
    handles.every(Number.isFinite) &&
    handles[0] >= 0 &&
    handles[0] <= 1 &&
    handles[2] >= 0 &&
    handles[2] <= 1;
  const curve = curveDrawable
    ? Array.from({ length: 101 }, (_, i) => {
        const t = i / 100;
        return `${i === 0 ? "M" : "L"}${toX(t)} ${toY(easeProgress(t, "bezier", handles as BezierControls))}`;
      }).join(" ")
    : "";
  const handlePoints = [0, 1].map((n) => ({ n, t: handles[n * 2], v: handles[n * 2 + 1] }));

  return (
    <section aria-label="Keyframe easing" className="flex flex-col gap-2 text-xs">
      <label className="flex items-center gap-2">
        <span>Outgoing keyframe easing</span>
        <select
          className="rounded border border-neutral-600 bg-neutral-900 px-1 py-0.5"
          value={value.interpolation}
          disabled={disabled}
          onChange={(event) => chooseInterpolation(event.target.value as Interpolation)}
        >
          {interpolationOptions.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
      </label>

      {value.interpolation === "bezier" && (
        <>
          <svg
            ref={svgRef}
            role="group"
            aria-label="Custom easing handles"
            viewBox={`0 0 ${width} ${height}`}
            width={width}
            height={height}
            className="max-w-full touch-none select-none"
            onPointerMove={moveDrag}
            onPointerUp={endDrag}
            onPointerCancel={cancelDrag}
          >
            <rect
              x={left}
              y={bottom - plotHeight}
              width={plotWidth}
              height={plotHeight}
              className="fill-neutral-900"
            />
            <line x1={toX(0)} y1={toY(0)} x2={toX(1)} y2={toY(0)} className="stroke-neutral-700" />
            <line
              x1={toX(0)}
              y1={toY(1)}
              x2={toX(1)}
              y2={toY(1)}
              className="stroke-neutral-700"
              strokeDasharray="3 3"
            />
            {handlePoints.map(({ n, t, v }) =>
              Number.isFinite(t) && Number.isFinite(v) ? (
                <line
                  key={`guide-${n}`}
                  x1={toX(n)}
                  y1={toY(n)}
                  x2={toX(t)}
                  y2={toY(v)}
                  className="stroke-neutral-400"
                />
              ) : null,
            )}
            {curve !== "" && <path d={curve} fill="none" strokeWidth={2} className="stroke-sky-400" />}
            <text x={left} y={height - 6} className="fill-neutral-400 text-[10px]">
              Start
            </text>
            <text
              x={left + plotWidth}
              y={height - 6}
              textAnchor="end"
              className="fill-neutral-400 text-[10px]"
            >
              Next key
            </text>
            {handlePoints.map(({ n, t, v }) =>
              Number.isFinite(t) && Number.isFinite(v) ? (
                <circle
                  key={`handle-${n}`}
                  role="slider"
                  tabIndex={disabled ? -1 : 0}
                  aria-label={`Easing handle ${n + 1}: time ${t.toFixed(2)}, value ${v.toFixed(2)}`}
                  aria-valuemin={0}
                  aria-valuemax={1}
                  aria-valuenow={t}
                  aria-disabled={disabled}
                  cx={toX(t)}
                  cy={toY(v)}
                  r={handleRadius}
                  className="cursor-grab fill-sky-500 stroke-white focus:outline-2 focus:outline-sky-300"
                  onPointerDown={(event) => startDrag(n, event)}
                  onKeyDown={(event) => nudge(n, event)}
                />
              ) : null,
            )}
          </svg>

          <div className="grid grid-cols-4 gap-2">
            {fieldNames.map((name, slot) => {
              const isTime = slot % 2 === 0;
              return (
                <label key={name} className="flex flex-col gap-0.5">
                  <span>{name}</span>
                  <input
                    type="number"
                    step={0.01}
                    min={isTime ? 0 : minY}
                    max={isTime ? 1 : maxY}
                    disabled={disabled}
                    className="w-full rounded border border-neutral-600 bg-neutral-900 px-1 py-0.5"
                    value={fieldValue(handles[slot])}
                    onChange={(event) => setField(slot, event.target.value)}
                    onBlur={() => commit(current().handles)}
                    onKeyDown={(event) => {
                      if (event.key === "Enter") event.currentTarget.blur();
                    }}
                  />
                </label>
              );
            })}
          </div>
        </>
      )}

      {state.error !== "" && (
        <p role="alert" className="text-red-500">
          {state.error}
        </p>
      )}

      <div className="flex flex-wrap gap-1">
        {easingPresets.map((preset) => (
          <button
            key={preset.name}
            type="button"
            disabled={disabled}
            className="rounded border border-neutral-600 px-2 py-0.5 hover:bg-neutral-800 disabled:opacity-50"
            onClick={() => commit([...preset.controls])}
          >
            {preset.name}
          </button>
        ))}
      </div>
    </section>
  );
}
