// Reading an approval's preview: is it a unified diff, and the diff with its common indentation removed.

export function isUnifiedDiff(lines: readonly string[]): boolean {
  return lines.some((line) => line.startsWith("@@ -"));
}

function isBodyLine(line: string): boolean {
  return !line.startsWith("@@") && (line.startsWith(" ") || line.startsWith("+") || line.startsWith("-"));
}

function leadingBlanks(text: string): number {
  return text.length - text.replace(/^[ \t]+/, "").length;
}

/** Takes away the indentation common to the changed code, keeping each body line's diff marker. */
export function dedentDiff(lines: readonly string[]): string[] {
  if (!isUnifiedDiff(lines)) return [...lines];
  const bodyIndexes = lines.map((_, i) => i).filter((i) => i > 0 && isBodyLine(lines[i]));
  const indents = bodyIndexes
    .map((i) => lines[i].slice(1))
    .filter((rest) => rest.trim() !== "")
    .map(leadingBlanks);
  if (indents.length === 0) return [...lines];
  // A reduce, not a spread: a preview may have more lines than a call takes arguments.
  const common = indents.reduce((least, indent) => Math.min(least, indent));
  const body = new Set(bodyIndexes);
  return lines.map((line, i) => {
    if (!body.has(i)) return line;
    const rest = line.slice(1);
    return line[0] + rest.slice(Math.min(common, leadingBlanks(rest)));
  });
}
