// Source locations: "file:fromLine:fromCol-toLine:toCol", lines and columns counted from 1.
import type { Text } from "@codemirror/state";

export interface SourcePoint {
  line: number;
  col: number;
}

export interface SourceRange {
  file: string;
  from: SourcePoint;
  to: SourcePoint;
}

/** Longer texts are refused before matching. */
export const sourceLocationMaxLength = 1000;

const locationPattern = /^(.+):(\d+):(\d+)-(\d+):(\d+)$/;
// A drive root ("C:/", "C:\") names a place outside the project.
const driveRoot = /^[A-Za-z]:[/\\]/;

function isProjectRelative(file: string): boolean {
  return (
    !file.startsWith("/") && !file.includes("\\") && !driveRoot.test(file) && !file.split("/").includes("..")
  );
}

function isPosition(value: number): boolean {
  return Number.isSafeInteger(value) && value >= 1;
}

export function isValidSourceRange(range: SourceRange): boolean {
  const { from, to } = range;
  return (
    [from.line, from.col, to.line, to.col].every(isPosition) &&
    (to.line > from.line || (to.line === from.line && to.col >= from.col))
  );
}

/** The parsed form of a source location text, or null when it is not one. */
export function parseSourceLocation(value: unknown): SourceRange | null {
  if (typeof value !== "string" || value.length > sourceLocationMaxLength) return null;
  const match = locationPattern.exec(value);
  if (!match) return null;
  const [, file, fromLine, fromCol, toLine, toCol] = match;
  if (!isProjectRelative(file)) return null;
  const range = {
    file,
    from: { line: Number(fromLine), col: Number(fromCol) },
    to: { line: Number(toLine), col: Number(toCol) },
  };
  return isValidSourceRange(range) ? range : null;
}

/**
 * Editor positions for a range in a document; null when it starts beyond the last line. A column
 * beyond its line ends at the line's end, and an end beyond the last line at the document's end.
 */
export function sourceRangeToSelection(
  doc: Text,
  range: SourceRange,
): { anchor: number; head: number } | null {
  if (!isValidSourceRange(range) || range.from.line > doc.lines) return null;
  const position = (point: SourcePoint) => {
    if (point.line > doc.lines) return doc.length;
    const line = doc.line(point.line);
    return line.from + Math.min(Math.max(0, point.col - 1), line.length);
  };
  return { anchor: position(range.from), head: position(range.to) };
}
