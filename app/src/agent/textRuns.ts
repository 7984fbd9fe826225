// A large text inside a JSON body, as blobs of runs of its lines. A file saved while it is edited
// goes out again and again with small changes, twice in each body (its new text, and the text
// expected on disk, which is what the save before sent): encoding both whole texts was most of a
// save's time on the page's thread. Each run's blob is kept from one body to the next, so a body
// encodes only the runs that changed, and those go as text: the page waits on the browser for every
// blob made, so a save makes just one, its body, and the blobs of its new runs after it is sent.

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
  /** Runs written as text, each with its JSON escape and the body whose runs it joins as a blob. */
  private unkept = new Map<string, { escaped: string; runs: Map<string, Blob> }>();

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
    // A run ends after a line break, so no escape or surrogate pair is split between two runs.
    const runs = lineRuns(text);
    const known = runs.map((run) => this.current.get(run) ?? this.last.get(run));
    // Making a blob waits on the browser, as long as a body does: an edited text sends its new runs
    // as text, and they are made blobs for later bodies once this one is on its way. A text not
    // sent before goes as blobs at once, as most of its runs come again in the same body.
    const edited = known.some((blob) => blob !== undefined);
    parts.push('"');
    runs.forEach((run, i) => {
      let blob = known[i];
      if (!blob) {
        const escaped = JSON.stringify(run).slice(1, -1);
        if (edited) {
          parts.push(escaped);
          this.keepLater(run, escaped);
          return;
        }
        blob = new Blob([escaped]);
      }
      this.current.set(run, blob);
      parts.push(blob);
    });
    parts.push('"');
  }

  private keepLater(run: string, escaped: string) {
    if (this.unkept.size === 0) setTimeout(() => this.keep(), 0);
    this.unkept.set(run, { escaped, runs: this.current });
  }

  private keep() {
    for (const [run, { escaped, runs }] of this.unkept)
      if (!runs.has(run)) runs.set(run, new Blob([escaped]));
    this.unkept.clear();
  }
}
