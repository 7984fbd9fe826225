// The editor works in "\n" lines; files keep the line ending they were saved with.

/** The text as the editor holds it: every "\r\n" or lone "\r" becomes "\n". */
export function editorText(text: string): string {
  return text.includes("\r") ? text.replace(/\r\n?/g, "\n") : text;
}

/** `text` (in "\n" lines) written with the line ending of `like`. */
export function withLineEnding(text: string, like: string): string {
  return like.includes("\r\n") ? editorText(text).replace(/\n/g, "\r\n") : text;
}

/** Whether two texts hold the same lines, whatever their line endings. */
export function sameLines(a: string, b: string): boolean {
  return a === b || editorText(a) === editorText(b);
}
