// The header's view buttons from the slot table; a view that shows a preview starts it first, so
// those wait while packages install, a start runs or the Animate mode opens.
import { SelectionHighlight } from "../ui/motionPresets";
import { viewModes } from "./slots";
import type { Workspace } from "./workspace";

export function ViewSwitcher({ workspace }: { workspace: Workspace }) {
  const { view, installing, setView, showPreview, preview } = workspace;
  const previewBusy = installing || preview.starting || preview.animate.opening;
  return (
    <div
      role="group"
      aria-label="View"
      className="relative isolate flex rounded border border-neutral-700 p-0.5"
    >
      {viewModes.map((mode) => {
        const previewing = mode.preview !== undefined;
        return (
          <button
            key={mode.view}
            type="button"
            aria-pressed={view === mode.view}
            title={mode.title}
            disabled={previewing && previewBusy}
            className="relative flex items-center gap-1 rounded px-2 py-0.5 text-xs text-neutral-300 disabled:opacity-40 aria-pressed:text-neutral-100"
            onClick={() => (mode.preview ? showPreview(mode.preview) : setView(mode.view))}
          >
            <SelectionHighlight group="view" value={mode.view} selected={view === mode.view} />
            {mode.icon}
            {preview.starting && mode.startingLabel ? mode.startingLabel : mode.label}
          </button>
        );
      })}
    </div>
  );
}
