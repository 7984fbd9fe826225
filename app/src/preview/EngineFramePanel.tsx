// A native engine project's frame. Not available yet.
export interface EngineFramePanelProps {
  projectId: string;
  kind: string;
  installing: boolean;
  template: string;
}

export function EngineFramePanel(_props: EngineFramePanelProps) {
  return (
    <div className="grid h-full place-items-center bg-neutral-950 text-sm text-neutral-500">
      The engine preview is not available yet.
    </div>
  );
}
