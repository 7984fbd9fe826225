// Finding a JSX element by its source location and signature: the signature is a short hash of the
// element's opening tag with whitespace collapsed, so it stops matching once the tag is edited.
import { createHash } from "node:crypto";

export interface SourceStart {
  file: string;
  line: number;
  col: number;
}

const LOCATION = /^(.+):(\d+):(\d+)-(\d+):(\d+)$/;

/** The file and start of a "file:line:col-line:col" location, lines and columns from 1. */
export function sourceStart(source: string): SourceStart | null {
  const match = LOCATION.exec(source);
  if (!match) return null;
  const line = Number(match[2]);
  const col = Number(match[3]);
  return line >= 1 && col >= 1 ? { file: match[1], line, col } : null;
}

export interface OpeningTag {
  /** Offsets of the tag in the file: from "<" to just after the tag name, and to its ">". */
  start: number;
  nameEnd: number;
  end: number;
  text: string;
}

/** The opening tag that starts at the location, or null when none does. */
export function openingTagAt(code: string, line: number, col: number): OpeningTag | null {
  const lines = code.split("\n");
  if (line > lines.length) return null;
  let start = col - 1;
  for (let i = 0; i < line - 1; i++) start += lines[i].length + 1;
  if (code[start] !== "<") return null;
  const name = /^<([A-Za-z][\w.:-]*)/.exec(code.slice(start));
  if (!name) return null;
  // The tag ends at the first ">" outside quotes and braces.
  let depth = 0;
  let quote: string | null = null;
  for (let i = start + name[0].length; i < code.length; i++) {
    const c = code[i];
    if (quote !== null) {
      if (c === quote) quote = null;
    } else if (c === '"' || c === "'" || c === "`") quote = c;
    else if (c === "{") depth++;
    else if (c === "}") depth--;
    else if (c === ">" && depth === 0) {
      return { start, nameEnd: start + name[0].length, end: i + 1, text: code.slice(start, i + 1) };
    }
  }
  return null;
}

export function elementSignature(openingTag: string): string {
  const normal = openingTag.replace(/\s+/g, " ");
  return createHash("sha256").update(normal).digest("hex").slice(0, 16);
}
