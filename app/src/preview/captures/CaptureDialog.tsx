// A modal over the workspace for one picture; Escape or a press outside closes it.
import { useRef, type ReactNode } from "react";
import { useDismiss } from "../../ui/useDismiss";

export function CaptureDialog({
  label,
  onClose,
  children,
}: {
  label: string;
  onClose: () => void;
  children: ReactNode;
}) {
  const panel = useRef<HTMLDivElement>(null);
  useDismiss(panel, true, onClose);
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/60">
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        className="flex max-h-[90vh] w-[min(42rem,92vw)] flex-col gap-2 overflow-auto rounded border border-neutral-700 bg-neutral-900 p-3 text-xs text-neutral-200"
      >
        {children}
      </div>
    </div>
  );
}
