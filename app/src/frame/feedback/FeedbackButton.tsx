// The headers' feedback button. The dialog's code loads when it is first opened and then stays,
// so what was typed survives closing it.
import { MessageSquare } from "lucide-react";
import { lazy, Suspense, useState } from "react";

const FeedbackDialog = lazy(() =>
  import("./FeedbackDialog").then((module) => ({ default: module.FeedbackDialog })),
);

export function FeedbackButton() {
  const [open, setOpen] = useState(false);
  const [opened, setOpened] = useState(false);
  return (
    <>
      <button
        type="button"
        title="Tell the maker how it is going"
        className="flex items-center gap-1 text-xs text-neutral-400 hover:text-neutral-100"
        onClick={() => {
          setOpened(true);
          setOpen(true);
        }}
      >
        <MessageSquare size={14} aria-hidden /> Feedback
      </button>
      {opened && (
        <Suspense fallback={null}>
          <FeedbackDialog open={open} onClose={() => setOpen(false)} />
        </Suspense>
      )}
    </>
  );
}
