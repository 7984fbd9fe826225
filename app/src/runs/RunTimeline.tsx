// The slider that scrubs through a run's events, and the way back to the live end.
import { Radio } from "lucide-react";
import type { RunEventEnvelope } from "../agent/runs";

export function RunTimeline({
  events,
  scrub,
  visibleCount,
  onScrub,
}: {
  events: readonly RunEventEnvelope[];
  /** The scrub point, or null at the live end. */
  scrub: number | null;
  visibleCount: number;
  onScrub: (point: number | null) => void;
}) {
  if (events.length <= 1) return null;
  const lastSeq = events[events.length - 1].seq;
  const live = scrub === null;
  return (
    <div
      className="flex items-center gap-2 border-b border-neutral-800 px-3 py-1.5 text-xs"
      title="Scrub through the run"
    >
      <input
        type="range"
        aria-label="Run timeline"
        className="min-w-0 flex-1"
        min={events[0]?.seq ?? 0}
        max={lastSeq}
        value={scrub ?? lastSeq}
        onChange={(event) => {
          const point = Number(event.target.value);
          onScrub(point >= lastSeq ? null : point);
        }}
      />
      <span className="font-mono text-neutral-500">
        {live ? `${events.length} ev` : `${visibleCount}/${events.length}`}
      </span>
      <button
        type="button"
        disabled={live}
        className={`flex items-center gap-1 rounded border px-1.5 py-0.5 ${
          live ? "border-emerald-800 text-emerald-400" : "border-neutral-700 text-neutral-200"
        }`}
        onClick={() => onScrub(null)}
      >
        <Radio size={12} />
        Live
      </button>
    </div>
  );
}
