// The preview pane: a web project's live preview in a sandboxed frame, with the XR tools above it
// and the scene tree beside it on demand; a native project's engine frame.
import type { Project } from "../agent";
import type { PreviewFrameRef } from "./bridge";
import { EngineFramePanel } from "./EngineFramePanel";
import { PhoneRunControls } from "./PhoneRunControls";
import type { SceneNode } from "./sceneRows";
import { SceneTreePanel } from "./SceneTreePanel";
import { DesignViewSwitch } from "./design/DesignViewSwitch";
import { FlatOverlay } from "./design/FlatOverlay";
import { PartInspector } from "./design/PartInspector";
import type { UiDesignState } from "./design/useUiDesigner";
import { XrToolsBar } from "./XrToolsBar";

export type PreviewTarget = "split" | "preview";

export const previewSandbox = "allow-forms allow-scripts allow-same-origin";
const previewAllow = "xr-spatial-tracking; accelerometer; gyroscope; magnetometer; fullscreen";
const glassesAllow = "; camera; microphone; display-capture; autoplay";

/** What the frame may use; a glasses project also gets the camera, microphone and display capture. */
export function previewFrameAllow(glasses: boolean): string {
  return glasses ? previewAllow + glassesAllow : previewAllow;
}

export const glassesLine =
  "Glasses emulator: the app runs in a phone frame, and the panel beside it stands in for your glasses and the Meta AI app.";

export interface PreviewPaneProps {
  projectId: string;
  project: Project | undefined;
  /** The template kind: "web" or a native engine. */
  kind: string;
  installing: boolean;
  inCloud: boolean;
  address: string | null;
  reloadCount: number;
  glasses: boolean;
  frame: PreviewFrameRef;
  setFrame: (frame: HTMLIFrameElement | null) => void;
  fixtures: readonly string[];
  onSaved: () => void;
  sceneOpen: boolean;
  onToggleScene: () => void;
  selectedSceneId: string | null;
  onSelectNode: (node: SceneNode) => void;
  /** The designer while it is active, else null. */
  designer: UiDesignState | null;
  onShowCode: (location: string) => void;
  onAnimate: (id: string) => void;
}

export function PreviewPane({
  projectId,
  project,
  kind,
  installing,
  inCloud,
  address,
  reloadCount,
  glasses,
  frame,
  setFrame,
  fixtures,
  onSaved,
  sceneOpen,
  onToggleScene,
  selectedSceneId,
  onSelectNode,
  designer,
  onShowCode,
  onAnimate,
}: PreviewPaneProps) {
  if (kind !== "web") {
    return (
      <EngineFramePanel
        projectId={projectId}
        kind={kind}
        installing={installing}
        template={project?.template ?? ""}
      />
    );
  }
  if (address === null) return <div className="h-full bg-neutral-950" />;
  return (
    <div className="flex h-full min-h-0 flex-col bg-neutral-950">
      {designer && <DesignViewSwitch design={designer} />}
      {glasses ? (
        <div className="flex items-center gap-3 border-b border-neutral-800 px-2 py-1 text-xs text-neutral-400">
          <span>{glassesLine}</span>
          {!inCloud && <PhoneRunControls projectId={projectId} />}
        </div>
      ) : (
        <XrToolsBar
          reloadCount={reloadCount}
          projectId={projectId}
          project={project}
          frame={frame}
          fixtures={fixtures}
          onSaved={onSaved}
          sceneOpen={sceneOpen}
          onToggleScene={onToggleScene}
        />
      )}
      <div className="flex min-h-0 flex-1">
        {sceneOpen && !glasses && (
          <SceneTreePanel frame={frame} selectedId={selectedSceneId} onSelect={onSelectNode} />
        )}
        <div className="relative min-w-0 flex-1 bg-black">
          <iframe
            key={reloadCount}
            ref={setFrame}
            src={address}
            title="preview"
            sandbox={previewSandbox}
            allow={previewFrameAllow(glasses)}
            className="absolute inset-0 h-full w-full border-0 bg-black"
          />
          {designer && <FlatOverlay design={designer} />}
        </div>
        {designer && <PartInspector design={designer} onShowCode={onShowCode} onAnimate={onAnimate} />}
      </div>
    </div>
  );
}
