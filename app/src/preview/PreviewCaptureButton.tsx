// Takes a picture of what the preview shows and opens it in a capture sheet. A preview that does not
// answer in time has tools from before pictures existed: the bar offers to update them.
import { useMutation } from "@tanstack/react-query";
import { useEffect, useRef, useState } from "react";
import { api, type Project } from "../agent";
import { postToPreview, usePreviewMessages, type PreviewFrameRef } from "./bridge";
import { CaptureSheet } from "./captures/CaptureSheet";

/** How long the preview has to answer a picture request. */
export const pictureWaitMs = 2500;

type CaptureState = "idle" | "waiting" | "old";

/** Loads the frame's address again: a cross-origin frame refuses `location.reload()` from the page. */
function reloadFrame(frame: HTMLIFrameElement | null): void {
  if (!frame) return;
  const address = frame.src;
  frame.src = address;
}

export function PreviewCaptureButton({ project, frame }: { project: Project; frame: PreviewFrameRef }) {
  const [state, setState] = useState<CaptureState>("idle");
  const [sheet, setSheet] = useState<{ jpeg: string; id: number } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const sheets = useRef(0);
  useEffect(() => () => clearTimeout(timer.current), []);

  usePreviewMessages(frame, ({ op, fields }) => {
    if (op !== "picture") return;
    clearTimeout(timer.current);
    setState("idle");
    const jpeg = fields.text("jpeg");
    if (jpeg === undefined) return;
    sheets.current += 1;
    setSheet({ jpeg, id: sheets.current });
  });

  const capture = () => {
    setState("waiting");
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setState("old"), pictureWaitMs);
    postToPreview(frame.current, "picture");
  };

  const update = useMutation({
    mutationFn: () => api.captures.updateTools(project.id),
    onSuccess: () => {
      setState("idle");
      reloadFrame(frame.current);
    },
  });

  return (
    <>
      {state === "old" && (
        <span className="flex items-center gap-1 text-neutral-400">
          This project&apos;s preview cannot take pictures yet.{" "}
          <button
            type="button"
            disabled={update.isPending}
            className="rounded border border-neutral-700 px-1.5 py-0.5 text-neutral-200 disabled:opacity-60"
            onClick={() => update.mutate()}
          >
            {update.isPending ? "Updating…" : "Update it"}
          </button>
          {update.error && <span className="text-rose-400">{update.error.message}</span>}
        </span>
      )}
      <button
        type="button"
        disabled={state === "waiting"}
        title="Take a picture of what the preview shows now: keep it, share it, or make it the project's picture"
        className="rounded px-1.5 py-0.5 hover:bg-neutral-800 disabled:opacity-40"
        onClick={capture}
      >
        Capture
      </button>
      {sheet && (
        <CaptureSheet
          key={sheet.id}
          project={project}
          jpeg={sheet.jpeg}
          onClose={() => setSheet(null)}
          onRetake={() => {
            setSheet(null);
            capture();
          }}
        />
      )}
    </>
  );
}
