// What the preview adds around the panes: its three start error lines and, while Animate is open,
// the motion editor below them.
import { lazy, Suspense } from "react";
import { Reveal } from "../ui/motionPresets";
import { loadMotionEditor } from "./usePreviewState";
import type { Workspace } from "./workspace";

const MotionEditor = lazy(loadMotionEditor);

export function PreviewErrorLines({ workspace }: { workspace: Workspace }) {
  const { preview } = workspace;
  return (
    <>
      {[preview.startError, preview.animate.error, preview.design.error].map((message, index) => (
        <Reveal key={index} className="border-b border-neutral-800 px-3 py-1 text-xs text-amber-400">
          {message}
        </Reveal>
      ))}
    </>
  );
}

export function AnimatePanel({ workspace }: { workspace: Workspace }) {
  const { id, preview, code, run } = workspace;
  if (!preview.animate.open) return null;
  return (
    <Suspense fallback={<p role="status">Opening animation…</p>}>
      <MotionEditor
        key={preview.animate.selection ?? ""}
        projectId={id}
        frame={preview.frameRef}
        running={run.running}
        onFragment={preview.onFragment}
        onRegisterBeforeRun={code.registerMotionStep}
        select={preview.animate.selection}
      />
    </Suspense>
  );
}
