// The spending record, its defaults and bounds, and the one way a stored record is read: a stored
// field that the page knows is kept only with its type and in its range, so a corrupt limit never
// reaches the agent.
import { isPlainRecord, numberOf } from "../../agent/outside";

export type SpendingDial = "ask" | "save" | "balanced" | "fast";
export type SpendingJudge = "any" | "own" | "rules";
export type VendorMode = "open" | "approved";

export interface SpendingSettings {
  enabled: boolean;
  dial: SpendingDial;
  perPurchaseUsd: number;
  perRunUsd: number;
  perDayUsd: number;
  judge: SpendingJudge;
  vendors: VendorMode;
  autonomous: boolean;
  [field: string]: unknown;
}

export type SpendingLimit = "perPurchaseUsd" | "perRunUsd" | "perDayUsd";

export const spendingDefaults: Readonly<SpendingSettings> = {
  enabled: false,
  dial: "ask",
  perPurchaseUsd: 0.25,
  perRunUsd: 1,
  perDayUsd: 5,
  judge: "any",
  vendors: "open",
  autonomous: false,
};

export const spendingMaximums: Readonly<Record<SpendingLimit, number>> = {
  perPurchaseUsd: 25,
  perRunUsd: 100,
  perDayUsd: 250,
};

export const spendingDials: readonly { id: SpendingDial; label: string; what: string }[] = [
  { id: "ask", label: "Ask me every time", what: "Nothing is paid without your click." },
  {
    id: "save",
    label: "Save money",
    what: "Pays only when it is very sure the request needs it and no free way exists. Asks above a small amount and for a service it has not paid before.",
  },
  {
    id: "balanced",
    label: "Balanced",
    what: "Pays for what the request needs within the budget. Asks for a service it has not paid before.",
  },
  {
    id: "fast",
    label: "Finish fast",
    what: "Pays without asking inside the budget, also to save time. Still refuses what the request does not need.",
  },
];

export const spendingJudges: readonly { id: SpendingJudge; label: string }[] = [
  { id: "any", label: "System One, as set up in Settings" },
  { id: "own", label: "Only my own System One providers" },
  { id: "rules", label: "Nobody: ask me whenever a judge would be needed" },
];

export const vendorModes: readonly { id: VendorMode; label: string; what: string }[] = [
  {
    id: "open",
    label: "Any listed service",
    what: "Services from the public catalogue, with the checks below. A service you blocked is never used.",
  },
  {
    id: "approved",
    label: "Only services I approve",
    what: "A service that is not on your list asks you first, whatever it costs. Your yes approves the service, not a purchase.",
  },
];

const limitFields = Object.keys(spendingMaximums) as SpendingLimit[];

export function isLimitField(field: string): field is SpendingLimit {
  return (limitFields as string[]).includes(field);
}

/** A limit as it may be kept: finite, above zero, at most its maximum; otherwise none. */
export function boundedLimit(field: SpendingLimit, value: unknown): number | undefined {
  const amount = numberOf(value);
  if (amount === undefined || amount <= 0) return undefined;
  return Math.min(amount, spendingMaximums[field]);
}

/** The text of a limit field when it loses focus: the amount to keep, or none (nothing is saved). */
export function committedLimit(field: SpendingLimit, text: string): number | undefined {
  return boundedLimit(field, Number(text));
}

const choices: Partial<Record<keyof SpendingSettings, readonly string[]>> = {
  dial: spendingDials.map((dial) => dial.id),
  judge: spendingJudges.map((judge) => judge.id),
  vendors: vendorModes.map((mode) => mode.id),
};

/** A stored value of a known field, or undefined when it has the wrong type or lies out of range. */
function knownValue(field: string, value: unknown): unknown {
  if (isLimitField(field)) return boundedLimit(field, value);
  const allowed = choices[field];
  if (allowed !== undefined) return typeof value === "string" && allowed.includes(value) ? value : undefined;
  return typeof value === "boolean" ? value : undefined;
}

/** The defaults overlaid with the stored fields: known ones when valid, unknown ones as stored. */
export function readSpendingRecord(stored: unknown): SpendingSettings {
  const record: SpendingSettings = { ...spendingDefaults };
  if (!isPlainRecord(stored)) return record;
  for (const [field, value] of Object.entries(stored)) {
    if (!Object.hasOwn(spendingDefaults, field)) {
      // Kept so that a newer agent's field is not lost; written back unchanged.
      Object.defineProperty(record, field, { value, enumerable: true, writable: true, configurable: true });
      continue;
    }
    const kept = knownValue(field, value);
    if (kept !== undefined) record[field] = kept;
  }
  return record;
}
