// How much of one outside text a conversation row draws, and how the rest is counted: a huge diff
// or answer must not hold up the page.
import { formatCount } from "./eventText";

/** Lines of an approval's preview drawn at most. */
export const previewLineLimit = 2000;
/** Characters of an answer drawn at most. */
export const answerCharacterLimit = 50_000;

export interface Bounded<T> {
  shown: T;
  /** How many lines or characters were left out. */
  leftOut: number;
}

export function firstLines(lines: readonly string[], limit = previewLineLimit): Bounded<readonly string[]> {
  return lines.length <= limit
    ? { shown: lines, leftOut: 0 }
    : { shown: lines.slice(0, limit), leftOut: lines.length - limit };
}

export function firstCharacters(text: string, limit = answerCharacterLimit): Bounded<string> {
  if (text.length <= limit) return { shown: text, leftOut: 0 };
  // Never split a surrogate pair.
  const end = /[\uD800-\uDBFF]/.test(text[limit - 1]) ? limit - 1 : limit;
  return { shown: text.slice(0, end), leftOut: text.length - end };
}

/** "<n> more lines not shown", or characters; null when nothing was left out. */
export function leftOutText(leftOut: number, unit: "line" | "character"): string | null {
  return leftOut > 0 ? `${formatCount(leftOut)} more ${unit}${leftOut === 1 ? "" : "s"} not shown` : null;
}
