import { downloadUrl } from "../ui/download";

// A field a spreadsheet would read as a formula gets an apostrophe first; numbers stay as they are.
const formulaStart = /^[=+\-@\t\r]/;

// Exports run to tens of thousands of fields: a number needs neither check, and most texts hold no quote.
function csvField(value: unknown): string {
  if (typeof value === "number") return `"${value}"`;
  const text = String(value ?? "");
  const safe = formulaStart.test(text) ? `'${text}` : text;
  return `"${safe.includes('"') ? safe.replaceAll('"', '""') : safe}"`;
}

// Rows of fields as CSV: every field quoted, quotes doubled, rows joined by a line feed.
export function csvText(rows: readonly (readonly unknown[])[]): string {
  return rows.map((row) => row.map(csvField).join(",")).join("\n");
}

// Saves a text as a file; the object URL is released once the download has taken it.
export function downloadText(text: string, fileName: string, mediaType: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: mediaType }));
  downloadUrl(url, fileName);
  setTimeout(() => URL.revokeObjectURL(url), 2000);
}
