// Data files end with a line break as saved; the catalogues add their own line breaks.
export function stripFinalNewline(text: string): string {
  return text.endsWith("\n") ? text.slice(0, -1) : text;
}
