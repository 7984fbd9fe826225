// The one control for choosing a model: a button that opens a searchable, filterable list with prices.
import { memo, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import type { AiModel } from "../../agent/engines";
import { useDismiss } from "../../ui/useDismiss";
import { contextSize, isNewModel } from "./numberForms";
import {
  filterChoices,
  noFilters,
  panelPlace,
  pickerRows,
  rowLimit,
  type FilterChoices,
  type ModelOrder,
  type PanelPlace,
  type PickerFilters,
  type PickerRow,
} from "./pickerList";
import { modelPriceText, type PriceUnit } from "./prices";

export interface ModelPickerProps {
  value: string;
  models: AiModel[];
  onChange: (modelId: string) => void;
  unit?: PriceUnit;
  fallback?: string;
  typed?: boolean;
  disabled?: boolean;
  className?: string;
  title?: string;
}

function buttonText({ value, models, fallback }: ModelPickerProps): string {
  if (value === "") return fallback ?? "Choose a model";
  const chosen = models.find((model) => model.id === value);
  return chosen ? (chosen.name ?? chosen.id) : value;
}

export function ModelPicker(props: ModelPickerProps) {
  const { disabled, className, title = "Model" } = props;
  const [place, setPlace] = useState<PanelPlace | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const close = () => setPlace(null);
  const toggle = () => {
    const button = buttonRef.current;
    if (place !== null || !button) return close();
    setPlace(
      panelPlace(button.getBoundingClientRect(), { width: window.innerWidth, height: window.innerHeight }),
    );
  };
  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        title={title}
        aria-haspopup="listbox"
        aria-expanded={place !== null}
        disabled={disabled}
        onClick={toggle}
        className={
          className ??
          "max-w-full truncate rounded border border-neutral-700 bg-neutral-900 px-2 py-0.5 text-left hover:border-neutral-500 disabled:opacity-50"
        }
      >
        {buttonText(props)}
      </button>
      {place !== null &&
        createPortal(
          <PickerPanel
            {...props}
            place={place}
            buttonRef={buttonRef}
            onClose={close}
            onChoose={(id) => {
              close();
              props.onChange(id);
            }}
          />,
          document.body,
        )}
    </>
  );
}

const orderLabels: Record<ModelOrder, string> = {
  suggested: "Suggested",
  newest: "Newest",
  cheapest: "Cheapest",
  context: "Largest context",
};

function PickerPanel({
  models,
  value,
  unit = "usd",
  fallback,
  typed,
  place,
  buttonRef,
  onClose,
  onChoose,
}: ModelPickerProps & {
  place: PanelPlace;
  buttonRef: React.RefObject<HTMLButtonElement | null>;
  onClose: () => void;
  onChoose: (id: string) => void;
}) {
  const panelRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const [filters, setFilters] = useState<PickerFilters>(noFilters);
  const [highlight, setHighlight] = useState(0);
  const [nowSeconds] = useState(() => Date.now() / 1000);
  const choices = useMemo(() => filterChoices(models, unit), [models, unit]);
  const { rows, matches } = useMemo(
    () => pickerRows(models, filters, unit, { fallback, typed }),
    [models, filters, unit, fallback, typed],
  );
  const highlighted = Math.min(highlight, rows.length - 1);

  useDismiss(panelRef, true, onClose, buttonRef);
  useEffect(() => {
    // A scroll closes the panel once it has moved the button away from it. Focusing the search
    // field, or a scroll that began before the click, also sends scroll events; those leave it.
    const opened = buttonRef.current?.getBoundingClientRect();
    const onScroll = (event: Event) => {
      if (event.target instanceof Node && panelRef.current?.contains(event.target)) return;
      const now = buttonRef.current?.getBoundingClientRect();
      if (!opened || !now || now.top !== opened.top || now.left !== opened.left) onClose();
    };
    window.addEventListener("scroll", onScroll, true);
    window.addEventListener("resize", onClose);
    return () => {
      window.removeEventListener("scroll", onScroll, true);
      window.removeEventListener("resize", onClose);
    };
  }, [onClose, buttonRef]);

  const change = (next: Partial<PickerFilters>) => {
    setFilters((old) => ({ ...old, ...next }));
    setHighlight(0);
  };
  const choose = (row: PickerRow) =>
    onChoose(row.kind === "fallback" ? "" : row.kind === "typed" ? row.id : row.model.id);
  const move = (to: number) => {
    const next = Math.max(0, Math.min(rows.length - 1, to));
    setHighlight(next);
    listRef.current?.querySelector(`[data-row-index="${next}"]`)?.scrollIntoView?.({ block: "nearest" });
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      move(highlighted + (event.key === "ArrowDown" ? 1 : -1));
    } else if (event.key === "Enter" && rows[highlighted]) {
      event.preventDefault();
      choose(rows[highlighted]);
    }
  };

  return (
    <div
      ref={panelRef}
      data-testid="model-picker-panel"
      data-opens={place.bottom !== undefined ? "up" : "down"}
      style={{
        position: "fixed",
        left: place.left,
        width: place.width,
        top: place.top,
        bottom: place.bottom,
      }}
      className="z-50 flex max-h-[400px] flex-col rounded-md border border-neutral-700 bg-neutral-950 text-sm text-neutral-200 shadow-xl"
    >
      <input
        autoFocus
        aria-label="Search models"
        placeholder={`Search ${models.length} models`}
        value={filters.search}
        onChange={(event) => change({ search: event.target.value })}
        onKeyDown={onKeyDown}
        className="m-2 rounded border border-neutral-700 bg-neutral-900 px-2 py-1"
      />
      {choices.shown && <FilterRow choices={choices} filters={filters} change={change} />}
      <ul
        ref={listRef}
        role="listbox"
        aria-label="Models"
        className="min-h-0 flex-1 overflow-y-auto px-1"
        onMouseOver={(event) => {
          const index = rowIndexOf(event.target);
          if (index !== null && index !== highlighted) setHighlight(index);
        }}
        onClick={(event) => {
          const index = rowIndexOf(event.target);
          if (index !== null && rows[index]) choose(rows[index]);
        }}
      >
        {rows.map((row, index) => (
          <PickerRowItem
            key={row.kind === "model" ? `m:${row.model.id}` : row.kind}
            row={row}
            index={index}
            highlighted={index === highlighted}
            value={value}
            unit={unit}
            nowSeconds={nowSeconds}
          />
        ))}
        {rows.length === 0 && (
          <li className="px-2 py-2 text-neutral-400">No model matches. Clear the search or a filter.</li>
        )}
      </ul>
      <Footer matches={matches} anyPrice={choices.anyPrice} unit={unit} />
    </div>
  );
}

function FilterRow({
  choices,
  filters,
  change,
}: {
  choices: FilterChoices;
  filters: PickerFilters;
  change: (next: Partial<PickerFilters>) => void;
}) {
  const select = "rounded border border-neutral-700 bg-neutral-900 px-1 py-0.5";
  return (
    <div className="flex flex-wrap items-center gap-2 px-2 pb-2 text-xs">
      {choices.makers.length > 0 && (
        <select
          aria-label="Maker"
          value={filters.maker}
          onChange={(e) => change({ maker: e.target.value })}
          className={select}
        >
          <option value="">All makers</option>
          {choices.makers.map((maker) => (
            <option key={maker} value={maker}>
              {maker}
            </option>
          ))}
        </select>
      )}
      {choices.reasoning && (
        <Toggle
          label="Reasoning"
          on={filters.reasoning}
          flip={() => change({ reasoning: !filters.reasoning })}
        />
      )}
      {choices.vision && (
        <Toggle label="Reads pictures" on={filters.vision} flip={() => change({ vision: !filters.vision })} />
      )}
      <select
        aria-label="Order"
        value={filters.order}
        onChange={(e) => change({ order: e.target.value as ModelOrder })}
        className={select}
      >
        {choices.orders.map((order) => (
          <option key={order} value={order}>
            {orderLabels[order]}
          </option>
        ))}
      </select>
    </div>
  );
}

function Toggle({ label, on, flip }: { label: string; on: boolean; flip: () => void }) {
  return (
    <button
      type="button"
      aria-pressed={on}
      onClick={flip}
      className={`rounded border px-2 py-0.5 ${on ? "border-sky-500 text-sky-300" : "border-neutral-700"}`}
    >
      {label}
    </button>
  );
}

const check = (
  <span aria-label="chosen" className="text-emerald-400">
    ✓
  </span>
);

/** The row's index from an event inside it, or null outside the rows. */
function rowIndexOf(target: EventTarget): number | null {
  const row = target instanceof Element ? target.closest<HTMLElement>("[data-row-index]") : null;
  return row ? Number(row.dataset.rowIndex) : null;
}

/** Rows are made afresh on every key press; one showing the same model at the same place is the same. */
function sameRow(a: PickerRow, b: PickerRow): boolean {
  if (a.kind === "model") return b.kind === "model" && a.model === b.model;
  if (a.kind === "typed") return b.kind === "typed" && a.id === b.id;
  return b.kind === "fallback" && a.label === b.label;
}

interface RowProps {
  row: PickerRow;
  index: number;
  highlighted: boolean;
  value: string;
  unit: PriceUnit;
  nowSeconds: number;
}

// Up to 120 rows appear at once when the list opens: each row is kept to a few elements, and a row
// whose model, place, highlight and chosen value are unchanged is not drawn again.
const PickerRowItem = memo(
  function PickerRowItem({ row, index, highlighted, value, unit, nowSeconds }: RowProps) {
    const className = `cursor-pointer rounded px-2 py-1 ${highlighted ? "bg-neutral-800" : ""}`;
    const common = { role: "option", "aria-selected": highlighted, "data-row-index": index } as const;
    if (row.kind === "fallback")
      return (
        <li {...common} className={`flex justify-between gap-2 ${className}`}>
          <span>{row.label}</span>
          {value === "" && check}
        </li>
      );
    if (row.kind === "typed")
      return (
        <li {...common} className={className}>
          {`Use ${row.id} as typed`}
        </li>
      );
    const { model } = row;
    const price = modelPriceText(model, unit);
    const under =
      model.name !== undefined || model.note !== undefined
        ? [model.name !== undefined ? model.id : null, model.note].filter(Boolean).join(" · ")
        : "";
    const parts = [
      model.contextWindow !== undefined ? `${contextSize(model.contextWindow)} context` : null,
      model.reasoning ? "reasons" : null,
      model.vision ? "pictures" : null,
    ].filter(Boolean);
    // Two columns: name and badges over the id and note; price, abilities and the check at the right.
    return (
      <li {...common} className={`grid grid-cols-[minmax(0,1fr)_auto] items-start gap-x-2 ${className}`}>
        <div className="flex min-w-0 items-center gap-1">
          <span className="truncate">{model.name ?? model.id}</span>
          {model.featured && <Badge>Our pick</Badge>}
          {isNewModel(model, nowSeconds) && <Badge>New</Badge>}
        </div>
        {under && <div className="col-start-1 row-start-2 truncate text-xs text-neutral-500">{under}</div>}
        <div className="col-start-2 row-start-1 flex items-center gap-2 text-xs text-neutral-400">
          {price && <span title={price.title}>{price.text}</span>}
          {parts.length > 0 && <span>{parts.join(" · ")}</span>}
          {model.id === value && check}
        </div>
      </li>
    );
  },
  (a: RowProps, b: RowProps) =>
    sameRow(a.row, b.row) &&
    a.index === b.index &&
    a.highlighted === b.highlighted &&
    a.value === b.value &&
    a.unit === b.unit &&
    a.nowSeconds === b.nowSeconds,
);

function Badge({ children }: { children: string }) {
  return (
    <span className="shrink-0 whitespace-nowrap rounded bg-sky-900 px-1 text-[10px] text-sky-200">
      {children}
    </span>
  );
}

function Footer({ matches, anyPrice, unit }: { matches: number; anyPrice: boolean; unit: PriceUnit }) {
  const showing = matches > rowLimit ? `Showing ${rowLimit} of ${matches}: type to narrow. ` : "";
  const prices = anyPrice
    ? `Prices are for a million tokens, read · written${unit === "usd" ? ", as the provider lists them" : ""}.`
    : "";
  if (!showing && !prices) return null;
  return <p className="border-t border-neutral-800 px-2 py-1 text-xs text-neutral-500">{showing + prices}</p>;
}
