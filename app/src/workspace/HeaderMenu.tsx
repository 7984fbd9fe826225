// A header button that toggles a panel popping in under it; a press outside or Escape closes it.
// The panel and its state exist only while open.
import { X } from "lucide-react";
import { Fragment, useRef, useState, type ReactNode } from "react";
import { Reveal } from "../ui/motionPresets";
import { useDismiss } from "../ui/useDismiss";

export function HeaderMenu({
  icon,
  label,
  title,
  disabled = false,
  warn = false,
  panelClassName,
  children,
}: {
  icon: ReactNode;
  label: string;
  title: string;
  disabled?: boolean;
  /** Draws the button in amber. */
  warn?: boolean;
  panelClassName: string;
  children: (close: () => void) => ReactNode;
}) {
  const [open, setOpen] = useState(false);
  // Each opening is a panel of its own: one opened again while the last is still leaving would
  // otherwise take the leaving panel's state back.
  const [openings, setOpenings] = useState(0);
  const menu = useRef<HTMLDivElement>(null);
  const close = () => setOpen(false);
  useDismiss(menu, open, close);
  const tone = warn ? "text-amber-400" : open ? "bg-neutral-800 text-neutral-100" : "text-neutral-300";
  return (
    <div ref={menu} className="relative">
      <button
        type="button"
        title={title}
        disabled={disabled}
        aria-expanded={open}
        onClick={() => {
          if (!open) setOpenings(openings + 1);
          setOpen(!open);
        }}
        className={`flex items-center rounded px-2 py-1 text-xs hover:bg-neutral-800 disabled:opacity-50 ${tone}`}
      >
        {icon}
        {label}
      </button>
      <Reveal
        kind="pop"
        className={`absolute top-full left-0 z-30 mt-1 rounded border border-neutral-700 bg-neutral-900 p-2 text-xs shadow-lg ${panelClassName}`}
      >
        {open ? <Fragment key={openings}>{children(close)}</Fragment> : null}
      </Reveal>
    </div>
  );
}

/** A menu panel's title line with its close button. */
export function PanelHeader({ children, onClose }: { children: ReactNode; onClose: () => void }) {
  return (
    <div className="mb-1 flex items-center justify-between gap-2 text-neutral-200">
      <span>{children}</span>
      <button type="button" title="Close" aria-label="Close" onClick={onClose} className="text-neutral-400">
        <X size={14} />
      </button>
    </div>
  );
}
