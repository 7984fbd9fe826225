// The asset viewer's preview of a project model (OBJ, STL, 3MF, PCD): a square canvas to turn and
// zoom, and one line with the model's facts or why it could not be shown. Loaded on first use, with
// the viewer module inside this chunk.
import { useEffect, useRef, useState } from "react";
import { AssetViewerSession } from "./assetViewerSession";
import { modelDecodeErrorText } from "./modelDecodeErrorText";
import { modelFactsText, type ModelFacts } from "./modelFacts";

type ViewState =
  { kind: "loading" } | { kind: "ready"; facts: ModelFacts } | { kind: "failed"; text: string };

export default function AssetViewerCanvas({ projectId, path }: { projectId: string; path: string }) {
  const containerRef = useRef<HTMLDivElement>(null);
  const [state, setState] = useState<ViewState>({ kind: "loading" });

  useEffect(() => {
    const container = containerRef.current;
    if (container === null) return;
    const canvas = document.createElement("canvas");
    canvas.className = "rounded bg-neutral-900";
    Object.assign(canvas.style, { display: "block", width: "100%", aspectRatio: "1", touchAction: "none" });
    canvas.title = "Drag to turn, scroll to move closer";
    container.appendChild(canvas);
    const session = new AssetViewerSession(canvas, projectId, path, {
      onLoaded: (facts) => setState({ kind: "ready", facts }),
      onFailed: (error) => setState({ kind: "failed", text: modelDecodeErrorText(error) }),
    });
    return () => {
      session.dispose();
      canvas.remove();
    };
  }, [projectId, path]);

  return (
    <div className="flex flex-col gap-1.5">
      <div ref={containerRef} />
      {state.kind === "loading" && <p className="text-xs text-neutral-500">Loading…</p>}
      {state.kind === "ready" && <p className="text-xs text-neutral-400">{modelFactsText(state.facts)}</p>}
      {state.kind === "failed" && (
        <p role="alert" className="text-xs text-red-400">
          This model could not be shown: {state.text}
        </p>
      )}
    </div>
  );
}

/** The module loader, for checks that drive the viewer module in a window without React. */
export { loadAssetViewerModule } from "./assetViewerModule";
