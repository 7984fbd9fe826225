// The motion editor. Not available yet: it says so below the panes while Animate is open.
import type { RefObject } from "react";

export interface MotionEditorProps {
  projectId: string;
  frame: RefObject<HTMLIFrameElement | null>;
  running: boolean;
  onFragment: (path: string, text: string) => void;
  onRegisterBeforeRun: (step: (() => Promise<void>) | null) => void;
  select: string | null;
}

export function MotionEditor(_props: MotionEditorProps) {
  return (
    <p role="status" className="border-t border-neutral-800 px-3 py-2 text-xs text-neutral-500">
      The motion editor is not available yet.
    </p>
  );
}

export default MotionEditor;
