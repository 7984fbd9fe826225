// The lines of the conversion report after a write.
import type { UsdNote, UsdWriteAction, UsdWriteAnswer } from "../../agent";

const MIB = 1024 * 1024;

function noteText(note: UsdNote): string {
  if (typeof note === "string") return note;
  return Object.values(note)
    .filter((value) => value !== undefined && value !== null && value !== "")
    .map(String)
    .join(" · ");
}

export function reportLines(action: UsdWriteAction, answer: UsdWriteAnswer): string[] {
  const warnings = Array.isArray(answer.result?.warnings) ? answer.result.warnings.map(String) : [];
  const unsupported = Array.isArray(answer.result?.unsupported)
    ? answer.result.unsupported.map(noteText)
    : [];
  const lines = [...warnings, ...unsupported];
  if (action !== "edit")
    lines.unshift(`Saved ${answer.output} (${((answer.bytes ?? 0) / MIB).toFixed(2)} MB)`);
  return lines;
}
