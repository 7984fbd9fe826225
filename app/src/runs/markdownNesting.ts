// Whether an answer nests too deeply to go through the Markdown renderer: its parser recurses per
// level and slows down sharply with unclosed emphasis, so a reply nested thousands of levels deep
// would overflow the stack or hold the page for minutes. Such an answer shows as plain text.

/** More levels than any answer written for a person has. */
export const markdownNestingLimit = 32;

// Block quotes and list markers with their indentation, at the start of a line.
const containerPrefix = /^[ \t>*+-]*/;
const delimiters = new Set(["*", "_", "~"]);
const openers = new Set(["[", "("]);
const closers = new Set(["]", ")"]);

function isSpaceOrPunctuation(char: string | undefined): boolean {
  return char === undefined || /[\s\p{P}\p{S}]/u.test(char);
}

/**
 * A cheap estimate over each paragraph: quote and list levels by the length of a line's container
 * prefix; brackets by their open count; emphasis by the runs that can only open minus those that can
 * only close.
 */
export function nestsTooDeeply(text: string, limit = markdownNestingLimit): boolean {
  let depth = 0;
  for (const line of text.split("\n")) {
    if (line.trim() === "") depth = 0;
    if (containerPrefix.exec(line)![0].length > 2 * limit) return true;
    for (let i = 0; i < line.length; i++) {
      const char = line[i];
      if (openers.has(char)) depth++;
      else if (closers.has(char)) depth = Math.max(0, depth - 1);
      else if (delimiters.has(char)) {
        let end = i;
        while (line[end + 1] === char) end++;
        const run = end - i + 1;
        const before = line[i - 1];
        const after = line[end + 1];
        const canOpen = !/\s/.test(after ?? " ") && isSpaceOrPunctuation(before);
        const canClose = !/\s/.test(before ?? " ") && isSpaceOrPunctuation(after);
        if (canOpen && !canClose) depth += run;
        else if (canClose && !canOpen) depth = Math.max(0, depth - run);
        i = end;
      }
      if (depth > limit) return true;
    }
  }
  return false;
}
