// The UI panel designer. Not available yet: the designer has nothing to show, and its panels say so.
import type { CodeSelection } from "../agent";
import type { PreviewFrameRef } from "./bridge";

export const designerUnavailableMessage = "The panel designer is not available yet.";

export interface UiDesignerOptions {
  enabled: boolean;
  projectId: string;
  frame: PreviewFrameRef;
  running: boolean;
  onFragment: (path: string, text: string) => void;
  onSelectCode: (selection: CodeSelection | null) => void;
}

export interface UiDesigner {
  enabled: boolean;
}

export function useUiDesigner(options: UiDesignerOptions): UiDesigner {
  return { enabled: options.enabled };
}

export function DesignViewSwitch(_props: { designer: UiDesigner }) {
  return <p className="px-2 py-1 text-xs text-neutral-500">{designerUnavailableMessage}</p>;
}

/** Lies over the frame while designing; draws nothing yet. */
export function FlatOverlay(_props: { designer: UiDesigner }) {
  return null;
}

export function DesignPanel({ onClose }: { designer: UiDesigner; onClose: () => void }) {
  return (
    <div className="flex flex-col gap-2 p-3 text-xs text-neutral-500">
      <p>{designerUnavailableMessage}</p>
      <button type="button" className="self-start text-sky-400 hover:underline" onClick={onClose}>
        Close Design
      </button>
    </div>
  );
}

export function PartInspector(_props: {
  designer: UiDesigner;
  onShowCode: (location: string) => void;
  onAnimate: (id: string) => void;
}) {
  return null;
}
