// Prices in the unit a provider bills in.
import type { AiModel } from "../../agent/engines";
import { priceNumber } from "./numberForms";

export type PriceUnit = "usd" | "credits" | "sats";

export function priceUnit(providerId: string): PriceUnit {
  if (providerId === "quillmoor") return "credits";
  if (providerId === "routstr") return "sats";
  return "usd";
}

const members: Record<PriceUnit, [keyof AiModel, keyof AiModel]> = {
  usd: ["inputUsd", "outputUsd"],
  credits: ["inputCredits", "outputCredits"],
  sats: ["inputSats", "outputSats"],
};

/** The read price per million tokens in the unit, or undefined when the model lists none. */
export function readPrice(model: AiModel, unit: PriceUnit): number | undefined {
  const value = model[members[unit][0]];
  return typeof value === "number" ? value : undefined;
}

function writtenPrice(model: AiModel, unit: PriceUnit): number | undefined {
  const value = model[members[unit][1]];
  return typeof value === "number" ? value : undefined;
}

export interface PriceText {
  text: string;
  title: string;
}

/** "$3 · $15" with its tooltip; null when a price is missing or both are free. */
export function modelPriceText(model: AiModel, unit: PriceUnit): PriceText | null {
  const read = readPrice(model, unit);
  const written = writtenPrice(model, unit);
  if (read === undefined || written === undefined || (read === 0 && written === 0)) return null;
  const p = unit === "usd" ? "$" : "";
  const s = unit === "credits" ? " Credits" : unit === "sats" ? " sats" : "";
  const r = priceNumber(read);
  const w = priceNumber(written);
  return {
    text: `${p}${r} · ${p}${w}${s}`,
    title: `${p}${r}${s} for a million tokens read, ${p}${w}${s} for a million written`,
  };
}
