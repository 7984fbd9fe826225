// What the picker's panel lists: matches of the search and filters, in the chosen order, as rows.
import type { AiModel } from "../../agent/engines";
import { makerOf } from "./numberForms";
import { modelPriceText, readPrice, type PriceUnit } from "./prices";

export const rowLimit = 120;
export const filterRowFrom = 9;

export type ModelOrder = "suggested" | "newest" | "cheapest" | "context";

export interface PickerFilters {
  search: string;
  maker: string;
  reasoning: boolean;
  vision: boolean;
  order: ModelOrder;
}

export const noFilters: PickerFilters = {
  search: "",
  maker: "",
  reasoning: false,
  vision: false,
  order: "suggested",
};

/** What the filter row offers for a list; computed once per list, not per key press. */
export interface FilterChoices {
  shown: boolean;
  makers: string[];
  reasoning: boolean;
  vision: boolean;
  orders: ModelOrder[];
  anyPrice: boolean;
}

export function filterChoices(models: AiModel[], unit: PriceUnit): FilterChoices {
  const makers = new Set<string>();
  for (const model of models) {
    const maker = makerOf(model.id);
    if (maker !== null) makers.add(maker);
  }
  const anyPrice = models.some((model) => modelPriceText(model, unit) !== null);
  const orders: ModelOrder[] = ["suggested"];
  if (models.some((model) => model.created !== undefined)) orders.push("newest");
  if (anyPrice) orders.push("cheapest");
  if (models.some((model) => model.contextWindow !== undefined)) orders.push("context");
  return {
    shown: models.length >= filterRowFrom,
    makers: makers.size >= 2 ? [...makers].sort() : [],
    reasoning: models.some((model) => model.reasoning === true),
    vision: models.some((model) => model.vision === true),
    orders,
    anyPrice,
  };
}

export const searchWords = (search: string): string[] => search.toLowerCase().split(/\s+/).filter(Boolean);

/** True when a filter narrows the list (the fallback row hides then). */
export const narrowing = (filters: PickerFilters): boolean =>
  searchWords(filters.search).length > 0 || filters.maker !== "" || filters.reasoning || filters.vision;

function sortKey(order: ModelOrder, unit: PriceUnit): ((model: AiModel) => number) | null {
  if (order === "newest") return (model) => -(model.created ?? 0);
  if (order === "context") return (model) => -(model.contextWindow ?? 0);
  // A free model and one that lists only its read price still have a read price to sort by.
  if (order === "cheapest") return (model) => readPrice(model, unit) ?? Infinity;
  return null;
}

/** Every model that passes the search and filters, in the chosen order (stable among equals). */
export function matchingModels(models: AiModel[], filters: PickerFilters, unit: PriceUnit): AiModel[] {
  const words = searchWords(filters.search);
  const matches = models.filter((model) => {
    if (filters.reasoning && model.reasoning !== true) return false;
    if (filters.vision && model.vision !== true) return false;
    if (filters.maker !== "" && makerOf(model.id) !== filters.maker) return false;
    if (words.length === 0) return true;
    const haystack = `${model.id} ${model.name ?? ""}`.toLowerCase();
    return words.every((word) => haystack.includes(word));
  });
  const key = sortKey(filters.order, unit);
  if (key === null) return matches;
  // Array sort is stable, so the given order stays among equals.
  return matches
    .map((model) => ({ model, key: key(model) }))
    .sort((a, b) => a.key - b.key)
    .map((entry) => entry.model);
}

export type PickerRow =
  { kind: "fallback"; label: string } | { kind: "typed"; id: string } | { kind: "model"; model: AiModel };

export interface PickerRows {
  rows: PickerRow[];
  matches: number;
}

export function pickerRows(
  models: AiModel[],
  filters: PickerFilters,
  unit: PriceUnit,
  options: { fallback?: string; typed?: boolean },
): PickerRows {
  const matches = matchingModels(models, filters, unit);
  const rows: PickerRow[] = [];
  if (options.fallback !== undefined && !narrowing(filters))
    rows.push({ kind: "fallback", label: options.fallback });
  const typedId = filters.search.trim();
  if (options.typed && typedId !== "" && !models.some((model) => model.id === typedId))
    rows.push({ kind: "typed", id: typedId });
  for (const model of matches.slice(0, rowLimit)) rows.push({ kind: "model", model });
  return { rows, matches: matches.length };
}

export const panelMargin = 8;
export const panelGap = 4;
export const panelMaxWidth = 448;
export const openUpBelow = 400;

export interface PanelPlace {
  left: number;
  width: number;
  /** Distance from the window's top when opening below, from its bottom when opening above. */
  top?: number;
  bottom?: number;
}

/** Where the panel goes for a button's rectangle in a window of the given size. */
export function panelPlace(
  button: { left: number; top: number; bottom: number },
  window: { width: number; height: number },
): PanelPlace {
  const width = Math.min(panelMaxWidth, window.width - 2 * panelMargin);
  const left = Math.max(panelMargin, Math.min(button.left, window.width - panelMargin - width));
  const below = window.height - button.bottom;
  const above = button.top;
  if (below < openUpBelow && above > below)
    return { left, width, bottom: window.height - button.top + panelGap };
  return { left, width, top: button.bottom + panelGap };
}
