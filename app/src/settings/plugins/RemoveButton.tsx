import { X } from "lucide-react";

/** The small cross that removes a plug-in or a skill. */
export function RemoveButton({ onClick }: { onClick: () => void }) {
  return (
    <button
      type="button"
      title="Remove"
      aria-label="Remove"
      className="rounded p-1 text-neutral-400 hover:text-neutral-100"
      onClick={onClick}
    >
      <X size={14} />
    </button>
  );
}
