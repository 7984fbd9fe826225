// A panel of the 3D content tools whose content arrives later: its title, that it is not available
// yet, and a way to close it.

export function NotAvailablePanel({ title, onClose }: { title: string; onClose: () => void }) {
  return (
    <div
      role="dialog"
      aria-label={title}
      className="rounded border border-neutral-800 bg-neutral-900 p-3 text-xs"
    >
      <p className="text-neutral-200">{title}</p>
      <p className="mt-1 text-neutral-500">{`${title} is not available yet.`}</p>
      <button
        type="button"
        onClick={onClose}
        className="mt-2 rounded border border-neutral-700 px-1.5 py-0.5"
      >
        Close
      </button>
    </div>
  );
}
