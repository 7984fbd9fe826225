// What the purchases section computes from the agent's records: filtering, totals, groups, the
// daily chart and the labels of outcomes and deciders.
import type { PaymentRecord } from "../../agent/payments";

export type OutcomeFilter = "all" | "paid" | "not";

export interface PurchaseFilter {
  outcome: OutcomeFilter;
  projectId: string | null;
  host: string | null;
}

export const noFilter: PurchaseFilter = { outcome: "all", projectId: null, host: null };

export const outcomeLabels: Record<string, { label: string; tone: "green" | "amber" | "red" }> = {
  paid: { label: "Paid", tone: "green" },
  refused: { label: "Refused", tone: "amber" },
  declined: { label: "You said no", tone: "amber" },
  failed: { label: "Failed", tone: "red" },
};

export const deciderLabels: Record<string, string> = {
  limit: "a limit",
  judge: "the judge",
  person: "you",
  dial: "your setting",
};

const isPaid = (record: PaymentRecord) => record.decision.outcome === "paid";

export function shownRecords(records: readonly PaymentRecord[], filter: PurchaseFilter): PaymentRecord[] {
  return records.filter(
    (record) =>
      (filter.outcome === "all" || (filter.outcome === "paid") === isPaid(record)) &&
      (filter.projectId === null || (record.projectId ?? "") === filter.projectId) &&
      (filter.host === null || record.service.host === filter.host),
  );
}

/** The project's name from the list, its id when the list lacks it, "no project" without one. */
export function projectName(record: PaymentRecord, names: ReadonlyMap<string, string>): string {
  if (record.projectId === undefined) return "no project";
  return names.get(record.projectId) ?? record.projectId;
}

export interface Group {
  key: string;
  usd: number;
  count: number;
}

/** Sums and counts by key, largest sum first; equal sums keep the order their keys first appeared. */
export function groupTotals(
  records: readonly PaymentRecord[],
  keyOf: (record: PaymentRecord) => string,
): Group[] {
  const groups = new Map<string, Group>();
  for (const record of records) {
    const key = keyOf(record);
    const group = groups.get(key) ?? { key, usd: 0, count: 0 };
    group.usd += record.price.usd;
    group.count += 1;
    groups.set(key, group);
  }
  // Array sort is stable, so ties stay in the order of first appearance.
  return [...groups.values()].sort((a, b) => b.usd - a.usd);
}

export interface PurchaseTotals {
  paidUsd: number;
  purchases: number;
  notMade: number;
  services: number;
  withoutAsking: number;
}

export function purchaseTotals(shown: readonly PaymentRecord[]): PurchaseTotals {
  const paid = shown.filter(isPaid);
  return {
    paidUsd: paid.reduce((sum, record) => sum + record.price.usd, 0),
    purchases: paid.length,
    notMade: shown.length - paid.length,
    services: new Set(paid.map((record) => record.service.host)).size,
    withoutAsking: paid.filter((record) => !record.decision.asked).length,
  };
}

/** A bar's share of the largest, in percent, never below `least` (also when the largest is 0). */
export function barPercent(value: number, largest: number, least: number): number {
  const share = largest > 0 ? (value / largest) * 100 : 0;
  return Math.max(least, Number.isFinite(share) ? share : 0);
}

export interface DayBar extends Group {
  percent: number;
}

/** The paid records by day, days ascending, each bar at least 4 % high. */
export function paidPerDay(shown: readonly PaymentRecord[]): DayBar[] {
  const days = groupTotals(shown.filter(isPaid), (record) => record.at.slice(0, 10)).sort((a, b) =>
    a.key < b.key ? -1 : a.key > b.key ? 1 : 0,
  );
  const largest = Math.max(0, ...days.map((day) => day.usd));
  return days.map((day) => ({ ...day, percent: barPercent(day.usd, largest, 4) }));
}

export function agentOf(record: PaymentRecord): string {
  return [record.engine, record.model].filter(Boolean).join(" · ") || "unknown";
}

export function deciderOf(record: PaymentRecord): string {
  if (record.decision.asked) return "you, when asked";
  if (record.decision.autonomous) return "the agent on its own";
  return `${deciderLabels[record.decision.by] ?? record.decision.by}, without asking`;
}

/** The top lists, over the paid records among those shown. */
export function topLists(shown: readonly PaymentRecord[], names: ReadonlyMap<string, string>) {
  const paid = shown.filter(isPaid);
  return [
    { title: "By service", groups: groupTotals(paid, (record) => record.service.host), picksHost: true },
    {
      title: "By project",
      groups: groupTotals(paid, (record) => projectName(record, names)),
      picksHost: false,
    },
    { title: "By agent", groups: groupTotals(paid, agentOf), picksHost: false },
    { title: "Who decided", groups: groupTotals(paid, deciderOf), picksHost: false },
  ];
}

/** The choices of the project and service lists: from every record of the period. */
export function filterChoices(records: readonly PaymentRecord[]) {
  const projects = [...new Set(records.map((record) => record.projectId ?? ""))];
  const hosts = [...new Set(records.map((record) => record.service.host))].sort((a, b) =>
    a < b ? -1 : a > b ? 1 : 0,
  );
  return { projects, hosts };
}

/** The list shows the first 300 shown records; the exports take them all. */
export const listLimit = 300;

export function listedRecords(shown: readonly PaymentRecord[]): PaymentRecord[] {
  return shown.slice(0, listLimit);
}
