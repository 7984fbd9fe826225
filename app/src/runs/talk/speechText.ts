// Markdown made speakable, and cut into chunks whose first stays short so speech starts quickly.

/** The last named part of a path; long names are not worth hearing. */
export function fileLabel(code: string): string {
  const last =
    code
      .split("/")
      .filter((part) => part !== "")
      .at(-1) ?? code;
  return last.length > 40 ? "the file" : last;
}

const replacements: [RegExp, string | ((...groups: string[]) => string)][] = [
  [/```[\s\S]*?(?:```|$)/g, " "],
  [/^\|.*\|$/gm, " "],
  [/!\[[^\]]*\]\([^)]*\)/g, " "],
  [/\[([^\]]*)\]\([^)]*\)/g, "$1"],
  [/`([^`\n]+)`/g, (_match, code) => (/[/.]/.test(code) || code.length > 30 ? fileLabel(code) : code)],
  [/^ {0,3}#{1,6}(?:[ \t]+|$)/gm, ""],
  [/^[ \t]*(?:[-*+]|\d+[.)])[ \t]+/gm, ""],
  [/(\*\*|__|~~|\*|_)([^\s*_~][^*_~]*?)\1/g, "$2"],
  [/https?:\/\/\S*/g, " "],
  [/[ \t]+/g, " "],
  // Blank space at either end is not a pause: what was left out there must not become a lone ".".
  [/^\s+|\s+$/g, ""],
  [/\s*\n\s*/g, (run) => (run.split("\n").length > 2 ? ". " : " ")],
  [/([.!?:])\s*\.\s/g, "$1 "],
];

export function speechText(text: string, limit = 600): string {
  let spoken = text;
  for (const [pattern, replacement] of replacements) {
    spoken = spoken.replace(pattern, replacement as string);
  }
  spoken = spoken.trim();
  if (spoken.length <= limit) return spoken;
  const cut = spoken.slice(0, limit);
  const sentenceEnd = Math.max(cut.lastIndexOf(". "), cut.lastIndexOf("! "), cut.lastIndexOf("? "));
  if (sentenceEnd > limit / 3) return cut.slice(0, sentenceEnd + 1);
  const space = cut.lastIndexOf(" ");
  return `${space > 0 ? cut.slice(0, space) : cut}…`;
}

const sentences = /[^.!?…]*[.!?…]+["'”’)\]]*\s*|[^.!?…]+$/g;
const shortChunk = 60;

export function chunkSpeech(text: string, max = 240): string[] {
  const chunks: string[] = [];
  for (const match of text.match(sentences) ?? []) {
    const sentence = match.trim();
    if (sentence === "") continue;
    const last = chunks.at(-1);
    if (last !== undefined && last.length < shortChunk && last.length + 1 + sentence.length <= max) {
      chunks[chunks.length - 1] = `${last} ${sentence}`;
      continue;
    }
    for (let at = 0; at < sentence.length; at += max) chunks.push(sentence.slice(at, at + max));
  }
  return chunks;
}
