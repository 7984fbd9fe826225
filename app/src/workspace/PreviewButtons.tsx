// The project page's preview buttons after the view switcher: the Animate and Design modes, and
// Reload preview.
import { RefreshCw } from "lucide-react";
import type { Workspace } from "./workspace";

const modeButton =
  "rounded border border-neutral-700 px-2 py-0.5 text-xs text-neutral-300 disabled:opacity-40 aria-pressed:border-sky-500 aria-pressed:text-sky-300";

export function PreviewButtons({ workspace }: { workspace: Workspace }) {
  const { native, view, installing, preview } = workspace;
  const { design, animate, starting } = preview;
  const showsPreview = view === "preview" || view === "split";
  return (
    <>
      {preview.liveModes && (
        <>
          <button
            type="button"
            aria-pressed={animate.open}
            disabled={installing || starting || animate.opening}
            className={modeButton}
            onClick={preview.toggleAnimate}
          >
            {animate.opening ? "Opening animation…" : "Animate"}
          </button>
          <button
            type="button"
            aria-pressed={design.open}
            title="Design the scene's panels, buttons and sliders: each interface flat and straight on, or in the scene"
            disabled={installing || starting || design.opening || animate.open}
            className={modeButton}
            onClick={preview.toggleDesign}
          >
            {design.opening ? "Opening design…" : "Design"}
          </button>
        </>
      )}
      {!native && showsPreview && (
        <button
          type="button"
          aria-label="Reload preview"
          title="Reload preview"
          disabled={starting || animate.opening}
          className="text-neutral-400 hover:text-neutral-100 disabled:opacity-40"
          onClick={() => preview.start(view === "split" ? "split" : "preview")}
        >
          <RefreshCw size={14} />
        </button>
      )}
    </>
  );
}
