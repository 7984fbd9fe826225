// The small status badge of an engine card.
import type { BadgeTone } from "../engines";

const tones: Record<BadgeTone, string> = {
  success: "border-emerald-700 text-emerald-300",
  warning: "border-amber-700 text-amber-300",
  todo: "border-neutral-600 text-neutral-400",
};

export function StatusBadge({ tone, text }: { tone: BadgeTone; text: string }) {
  return (
    <span data-tone={tone} className={`rounded-full border px-2 py-0.5 text-xs ${tones[tone]}`}>
      {tone === "success" && <span aria-hidden="true">✓ </span>}
      {text}
    </span>
  );
}
