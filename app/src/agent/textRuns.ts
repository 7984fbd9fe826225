// A large text inside a JSON body, as blobs of runs of its lines. A file saved while it is edited
// goes out again and again with small changes, twice in each body (its new text, and the text
// expected on disk, which is what the save before sent): encoding both whole texts was most of a
// save's time on the page's thread. Each run's blob is kept from one body to the next, so a body
// encodes only the runs that changed.

/** Texts shorter than this are written as they are. */
export const textRunsFrom = 64 * 1024;
/**
 * A run ends at the first line break this far from its start or further. A character typed into a
 * line leaves every later run as it was (unless a line break stands just before that point), lines
 * added mostly only the next run or two; and each blob part costs the browser about as much as
 * encoding a few kilobytes, so runs are not short.
 */
const runLength = 32 * 1024;

/** Splits `text` after the first line break `length` or more characters into each run. */
export function lineRuns(text: string, length = runLength): string[] {
  const runs: string[] = [];
  for (let start = 0; start < text.length;) {
    const lineBreak = text.indexOf("\n", start + length - 1);
    const end = lineBreak === -1 ? text.length : lineBreak + 1;
    runs.push(text.slice(start, end));
    start = end;
  }
  return runs;
}

export class TextRuns {
  /** Each run of the body before, to the blob of its JSON escape. */
  private last = new Map<string, Blob>();
  private current = new Map<string, Blob>();

  /**
   * Begins the next body. Only the runs of the body before are kept: a kept run holds the whole
   * text it was cut from.
   */
  nextBody() {
    this.last = this.current;
    this.current = new Map();
  }

  /** Adds `text` as a JSON string (quotes included) to `parts`. */
  write(text: string, parts: BlobPart[]) {
    if (text.length < textRunsFrom) {
      parts.push(JSON.stringify(text));
      return;
    }
    parts.push('"');
    // A run ends after a line break, so no escape or surrogate pair is split between two runs.
    for (const run of lineRuns(text)) {
      const blob =
        this.current.get(run) ?? this.last.get(run) ?? new Blob([JSON.stringify(run).slice(1, -1)]);
      this.current.set(run, blob);
      parts.push(blob);
    }
    parts.push('"');
  }
}
