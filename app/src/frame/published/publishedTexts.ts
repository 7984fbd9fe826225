// The published-apps section's counts and texts, and the rules of its small forms.
import type { PublishedApp } from "../../hosted/accountApi";
import { MB } from "../../ui/sizeText";

const grouped = new Intl.NumberFormat("en-US");

export interface AppFacts extends PublishedApp {
  description?: string;
  category?: string;
  tags?: string[];
  picture?: string;
  cover?: boolean;
  bytes?: number;
}

export function appTotals(apps: readonly AppFacts[]): { label: string; value: string }[] {
  const sum = (pick: (app: AppFacts) => number | undefined) =>
    apps.reduce((total, app) => total + (pick(app) ?? 0), 0);
  return [
    { label: "Apps", value: grouped.format(apps.length) },
    { label: "Views", value: grouped.format(sum((app) => app.views)) },
    { label: "Likes", value: grouped.format(sum((app) => app.likes)) },
    { label: "Visits this month", value: grouped.format(apps[0]?.visitsThisMonth ?? 0) },
  ];
}

export const countText = (count: number, one: string, many: string) =>
  `${grouped.format(count)} ${count === 1 ? one : many}`;

export function detailsLine(app: AppFacts): string {
  return [
    countText(app.views ?? 0, "view", "views"),
    countText(app.likes ?? 0, "like", "likes"),
    app.category ?? "",
    `${((app.bytes ?? 0) / MB).toFixed(1)} MB`,
    app.forkable ? "" : "no forks",
    app.build ? "headset app" : "",
  ]
    .filter(Boolean)
    .join(" · ");
}

/** The address as shown: no scheme, no final slash. */
export const addressLabel = (address: string) =>
  address.replace(/^[a-z][a-z0-9+.-]*:\/\//i, "").replace(/\/$/, "");

/** The new slug a rename prompt's answer asks for, or undefined when nothing is to be sent. */
export function renamedSlug(current: string, answer: string | null): string | undefined {
  if (answer === null) return undefined;
  const slug = answer.trim().toLowerCase();
  return slug && slug !== current ? slug : undefined;
}

export const renamePrompt = (title: string) =>
  `A new name for "${title}". It is the app's address: lowercase letters, digits and dashes.`;

/** Tags from the field: split at commas, trimmed, empty ones dropped. */
export const tagsFromField = (field: string) =>
  field
    .split(",")
    .map((tag) => tag.trim())
    .filter(Boolean);

/** The picture to show: the app's own, else its cover under its address. */
export function pictureSource(app: Pick<AppFacts, "picture" | "cover" | "address">): string | undefined {
  if (app.picture) return app.picture;
  return app.cover && app.address ? `${app.address}cover.png` : undefined;
}

export function domainBadge(state: string): string {
  if (state === "active") return "working";
  return state === "problem" ? "problem" : "waiting for DNS";
}

export const appStores = [
  { key: "meta", label: "Meta Horizon Store", placeholder: "https://www.meta.com/experiences/…" },
  { key: "google", label: "Google Play", placeholder: "https://play.google.com/store/apps/…" },
  { key: "apple", label: "App Store", placeholder: "https://apps.apple.com/…" },
  { key: "testflight", label: "TestFlight", placeholder: "https://testflight.apple.com/join/…" },
] as const;

/** The stored store pages as texts by key, read leniently. */
export function storesOf(app: Pick<PublishedApp, "stores">): Record<string, string> {
  const out: Record<string, string> = Object.create(null);
  if (typeof app.stores !== "object" || app.stores === null) return out;
  for (const [key, value] of Object.entries(app.stores)) if (typeof value === "string") out[key] = value;
  return out;
}

export function buildBytesOf(app: Pick<PublishedApp, "build">): number | undefined {
  const bytes = (app.build as { bytes?: unknown } | null | undefined)?.bytes;
  return typeof bytes === "number" ? bytes : undefined;
}
