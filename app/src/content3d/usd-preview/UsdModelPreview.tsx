// A USD file of the project in a framed 3D view: the still scene built in the page, and, when the
// scene is animated, a switch to the animated preview.
import { useState } from "react";
import type { ModelPreviewProps } from "../ModelPreview";
import { AnimatedUsdPreview } from "./AnimatedUsdPreview";
import { StillUsdPreview } from "./StillUsdPreview";

export default function UsdModelPreview({
  projectId,
  path,
  revision,
  aspectRatio = 16 / 10,
  selectedPrim,
  onSelectPrim,
}: ModelPreviewProps) {
  const [animatedMode, setAnimatedMode] = useState(false);
  const [hasAnimation, setHasAnimation] = useState(false);
  return (
    <div className="flex flex-col gap-2">
      {animatedMode ? (
        <AnimatedUsdPreview
          projectId={projectId}
          path={path}
          revision={revision}
          aspectRatio={aspectRatio}
          selectedPrim={selectedPrim}
          onSelectPrim={onSelectPrim}
        />
      ) : (
        <StillUsdPreview
          key={`${projectId}\n${path}\n${revision ?? ""}`}
          projectId={projectId}
          path={path}
          aspectRatio={aspectRatio}
          selectedPrim={selectedPrim}
          onSelectPrim={onSelectPrim}
          onAnimated={setHasAnimation}
        />
      )}
      {(hasAnimation || animatedMode) && (
        <button
          type="button"
          className="self-start rounded border px-2 py-1 text-xs"
          onClick={() => setAnimatedMode((on) => !on)}
        >
          {animatedMode ? "Show the still scene" : "Play its animation"}
        </button>
      )}
    </div>
  );
}
