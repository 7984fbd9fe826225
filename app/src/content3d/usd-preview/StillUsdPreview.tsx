// The still scene built in the page: the file and what it references, shown in the USD viewer,
// with prim picking, the selected prim's outline and "Focus selection".
import { useEffect, useRef, useState } from "react";
import { listenForClicks } from "../pointerClick";
import { pickPrim } from "./pickPrim";
import { SceneWarnings } from "./sceneWarnings";
import { createOutline, disposeOutline } from "./selectionOutline";
import { useStillScene } from "./useStillScene";

export const PICKING_LABEL =
  "USD scene. Click an object to select it, or use the Objects list. Drag to orbit. Scroll to zoom.";

export interface StillUsdPreviewProps {
  projectId: string;
  path: string;
  aspectRatio?: number;
  selectedPrim?: string | null;
  onSelectPrim?: (prim: string | null) => void;
  onAnimated?: (animated: boolean) => void;
}

/** "Try again" loads the whole scene afresh. */
export function StillUsdPreview(props: StillUsdPreviewProps) {
  const [retry, setRetry] = useState(0);
  return <StillSceneView key={retry} {...props} onRetry={() => setRetry((n) => n + 1)} />;
}

function StillSceneView({
  projectId,
  path,
  aspectRatio = 16 / 10,
  selectedPrim = null,
  onSelectPrim,
  onAnimated,
  onRetry,
}: StillUsdPreviewProps & { onRetry: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  const { progress, warnings, ready, problem, viewer, result } = useStillScene(
    box,
    projectId,
    path,
    onAnimated,
  );
  const outline = useRef<ReturnType<typeof createOutline> | null>(null);
  const selectRef = useRef(onSelectPrim);
  useEffect(() => {
    selectRef.current = onSelectPrim;
  });
  const picking = onSelectPrim !== undefined;

  useEffect(() => {
    if (!ready || !viewer || !result || !selectedPrim) return;
    const helper = createOutline(result.root, selectedPrim);
    viewer.scene.add(helper);
    outline.current = helper;
    viewer.requestRender();
    return () => {
      disposeOutline(helper);
      outline.current = null;
      viewer.requestRender();
    };
  }, [ready, viewer, result, selectedPrim]);

  useEffect(() => {
    if (!ready || !viewer || !result || !picking) return;
    const canvas = viewer.renderer.domElement;
    canvas.setAttribute("aria-label", PICKING_LABEL);
    return listenForClicks(canvas, ({ ndcX, ndcY }) => {
      const hit = pickPrim(result.root, viewer.camera, ndcX, ndcY);
      if (hit !== undefined) selectRef.current?.(hit);
    });
  }, [ready, viewer, result, picking]);

  const focus = () => {
    if (viewer && outline.current?.visible) viewer.frame(outline.current);
  };

  return (
    <div className="flex flex-col gap-2">
      <div
        className="relative w-full overflow-hidden rounded border border-neutral-800"
        style={{ aspectRatio }}
      >
        <div ref={box} className="absolute inset-0" data-testid="usd-still-view" />
        {!ready && !problem && (
          <p className="absolute inset-0 flex items-center justify-center text-xs text-neutral-400">
            Opening the scene… {Math.round(progress * 100)}%
          </p>
        )}
        {problem !== null && (
          <div className="absolute inset-0 flex flex-col items-center justify-center gap-2 p-3" role="alert">
            <p className="text-center text-xs text-red-300">This scene could not be shown: {problem}</p>
            <button type="button" className="rounded border px-2 py-1 text-xs" onClick={onRetry}>
              Try again
            </button>
          </div>
        )}
      </div>
      {picking && ready && (
        <p className="text-xs text-neutral-500">Click to select · Drag to orbit · Scroll to zoom</p>
      )}
      {selectedPrim && (
        <button
          type="button"
          className="self-start rounded border px-2 py-1 text-xs"
          title="Bring the selected object into view."
          onClick={focus}
        >
          Focus selection
        </button>
      )}
      <SceneWarnings warnings={warnings} />
    </div>
  );
}
