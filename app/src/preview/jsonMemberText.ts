// A member's own text inside the text of a JSON object, found without building the object's values,
// so a large member can be handed on as text rather than copied object by object.
import type { JsonSpan } from "./jsonCheck";

const quote = 34;
const backslash = 92;
const comma = 44;
const openBrace = 123;
const openBracket = 91;
const closeBrace = 125;
const closeBracket = 93;

/** The four characters JSON allows between its tokens. */
export const isJsonSpace = (code: number) => code === 32 || code === 9 || code === 10 || code === 13;

function skipSpace(text: string, from: number): number {
  let at = from;
  while (isJsonSpace(text.charCodeAt(at))) at += 1;
  return at;
}

/** The index just past the string whose opening quote is at `from`. */
function stringEnd(text: string, from: number): number {
  let at = from + 1;
  for (;;) {
    const close = text.indexOf('"', at);
    if (close < 0) return text.length;
    let before = close - 1;
    while (text.charCodeAt(before) === backslash) before -= 1;
    at = close + 1;
    // An even run of backslashes escapes only itself.
    if ((close - 1 - before) % 2 === 0) return at;
  }
}

/** The index just past the value that starts at `from`. */
function valueEnd(text: string, from: number): number {
  let depth = 0;
  let at = from;
  while (at < text.length) {
    const code = text.charCodeAt(at);
    if (code === quote) {
      at = stringEnd(text, at);
      if (depth === 0) return at;
      continue;
    }
    if (code === openBrace || code === openBracket) depth += 1;
    else if (code === closeBrace || code === closeBracket) {
      // At depth 0 the bracket closes the enclosing object: a number, true, false or null ends here.
      if (depth === 0) return at;
      depth -= 1;
      if (depth === 0) return at + 1;
    } else if (depth === 0 && (code === comma || isJsonSpace(code))) return at;
    at += 1;
  }
  return at;
}

export type { JsonSpan } from "./jsonCheck";

/** The key's text as JSON reads it, or undefined when it is not a JSON string. */
function nameOf(text: string): string | undefined {
  try {
    return JSON.parse(text) as string;
  } catch {
    return undefined;
  }
}

/**
 * Where the value of the object member `key` is (the last one, as `JSON.parse` keeps), or undefined
 * when the text is not an object or has no such member. Only valid JSON gives a sure answer: a
 * caller still checks the text, and any text ends the search.
 */
export function jsonMemberSpan(text: string, key: string): JsonSpan | undefined {
  let at = skipSpace(text, 0);
  if (text.charCodeAt(at) !== openBrace) return undefined;
  at = skipSpace(text, at + 1);
  let found: JsonSpan | undefined;
  while (text.charCodeAt(at) === quote) {
    const nameEnd = stringEnd(text, at);
    const start = skipSpace(text, skipSpace(text, nameEnd) + 1);
    const end = valueEnd(text, start);
    if (nameOf(text.slice(at, nameEnd)) === key) found = { start, end };
    at = skipSpace(text, end);
    if (text.charCodeAt(at) !== comma) break;
    at = skipSpace(text, at + 1);
  }
  return found;
}

/** The text of the object member `key`, as `jsonMemberSpan` finds it. */
export function jsonMemberText(text: string, key: string): string | undefined {
  const span = jsonMemberSpan(text, key);
  return span && text.slice(span.start, span.end);
}
