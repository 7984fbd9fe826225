// What the memory views say about an item, apart from how they draw it.
import type { MemoryItem } from "../../agent";

export const memoryKinds = [
  "preference",
  "convention",
  "fact",
  "decision",
  "failure",
  "lesson",
  "procedure",
  "reference",
] as const;

export const staleNote = "learned with an older Quillmoor — check it still holds";

/** A date text in the user's locale, without the time; absent or unreadable dates as nothing. */
export function memoryDate(text: string | undefined, locale?: string): string {
  if (text === undefined) return "";
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? "" : date.toLocaleDateString(locale);
}

/** The line of facts under an open item, in order; a fact with nothing to say is left out. */
export function memoryFacts(item: MemoryItem, locale?: string): string[] {
  const uses = item.uses ?? 0;
  return [
    item.provenance === "user_explicit" ? "You said this" : "Learned by the agent",
    memoryDate(item.createdAt, locale),
    uses > 0 ? `used ${uses}× (last ${memoryDate(item.lastUsed, locale)})` : "not used yet",
    item.evidence ? `from: ${item.evidence}` : "",
    item.stale ? staleNote : "",
  ].filter((fact) => fact !== "");
}

/** The first `count` characters, counted as code points, so no surrogate pair is cut in half. */
export function firstCharacters(text: string, count: number): string {
  return Array.from(text).slice(0, count).join("");
}

/** Text worth saving: something other than blanks. */
export const hasText = (text: string) => text.trim() !== "";
