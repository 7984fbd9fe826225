// The Headset toggle of the XR tool bar, with the panel that opens the preview on a real headset.
import { useRef, useState } from "react";
import { Reveal } from "../ui/motionPresets";
import { useDismiss } from "../ui/useDismiss";
import { HeadsetSharePanel } from "./headset/HeadsetSharePanel";

export function HeadsetButton({ projectId }: { projectId: string }) {
  const [open, setOpen] = useState(false);
  const panel = useRef<HTMLDivElement>(null);
  const toggle = useRef<HTMLButtonElement>(null);
  useDismiss(panel, open, () => setOpen(false), toggle);
  // The panel hangs from the tool bar's right edge (the bar is its positioned ancestor), not from the
  // button, which a wrapped bar may put at the left of its second row.
  return (
    <div>
      <button
        ref={toggle}
        type="button"
        aria-pressed={open}
        title="Open this preview on a real headset"
        onClick={() => setOpen((was) => !was)}
        className={`rounded px-2 py-0.5 ${open ? "bg-neutral-700 text-neutral-100" : "text-neutral-300 hover:bg-neutral-800"}`}
      >
        Headset
      </button>
      <div ref={panel} className="absolute top-full right-0 z-30 mt-1 max-w-[calc(100vw-1rem)]">
        <Reveal kind="pop">
          {open && <HeadsetSharePanel projectId={projectId} onClose={() => setOpen(false)} />}
        </Reveal>
      </div>
    </div>
  );
}
