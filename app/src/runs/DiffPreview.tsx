// An approval's preview: a unified diff coloured by line, or plain text; a huge one is cut short
// with the count of the lines left out.
import { sanitizeText } from "../ui/outsideText";
import { dedentDiff, isUnifiedDiff } from "./diffText";
import { firstLines, leftOutText } from "./rowLimits";

function lineClass(line: string, index: number, diff: boolean): string {
  if (index === 0) return "text-neutral-100";
  if (line.startsWith("⚠")) return "text-amber-400";
  if (!diff) return "";
  if (line.startsWith("@@")) return "text-sky-400";
  if (line.startsWith("+")) return "bg-emerald-950 text-emerald-300";
  if (line.startsWith("-")) return "bg-rose-950 text-rose-300";
  return "text-neutral-500";
}

export function DiffPreview({ text }: { text: string }) {
  const lines = dedentDiff(sanitizeText(text).split("\n"));
  const diff = isUnifiedDiff(lines);
  const { shown, leftOut } = firstLines(lines);
  const note = leftOutText(leftOut, "line");
  return (
    <div className="max-h-80 overflow-auto rounded border border-neutral-800 bg-neutral-950 p-2 font-mono text-xs whitespace-pre-wrap wrap-anywhere text-neutral-300">
      {shown.map((line, index) => (
        <div key={index} className={lineClass(line, index, diff)}>
          {line === "" ? " " : line}
        </div>
      ))}
      {note && <div className="text-neutral-500">{note}</div>}
    </div>
  );
}
