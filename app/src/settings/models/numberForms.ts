// How the picker writes prices, context sizes, makers and release ages.
import type { AiModel } from "../../agent/engines";

const thousands = new Intl.NumberFormat("en-US", { maximumFractionDigits: 0 });

/** Whole with separators from 100 up, one decimal from 10, two below; trailing zeros dropped. */
export function priceNumber(value: number): string {
  if (value >= 100) return thousands.format(Math.round(value));
  const places = value >= 10 ? 1 : 2;
  return String(Number(value.toFixed(places)));
}

const binaryMillion = 1_048_576;

/** 1M, 1.5M, 128K or the plain number. */
export function contextSize(tokens: number): string {
  if (tokens >= 1_000_000) {
    const unit = tokens % binaryMillion === 0 ? binaryMillion : 1_000_000;
    return `${Number((tokens / unit).toFixed(1))}M`;
  }
  if (tokens >= 1_000) return `${Math.round(tokens / 1_000)}K`;
  return String(tokens);
}

/** The maker before the first "/" of a router-style id (one leading "~" removed); null without "/". */
export function makerOf(id: string): string | null {
  const bare = id.startsWith("~") ? id.slice(1) : id;
  const slash = bare.indexOf("/");
  return slash < 0 ? null : bare.slice(0, slash);
}

export const newForSeconds = 21 * 86_400;

/** A model released less than 21 days before `nowSeconds`. */
export const isNewModel = (model: AiModel, nowSeconds: number): boolean =>
  model.created !== undefined && nowSeconds - model.created < newForSeconds;
