// Above the preview: the flat view of one interface, or the scene itself.
import { partLabel } from "./parts";
import type { UiDesignState } from "./useUiDesigner";

const choices = [
  { view: "flat", label: "Flat" },
  { view: "3d", label: "In the scene" },
] as const;

export function DesignViewSwitch({ design }: { design: UiDesignState }) {
  return (
    <div className="flex items-center gap-2 border-b border-neutral-800 px-2 py-1 text-xs">
      {choices.map(({ view, label }) => (
        <button
          key={view}
          type="button"
          aria-pressed={design.view === view}
          onClick={() => design.setView(view)}
          className={`rounded px-2 py-0.5 ${design.view === view ? "bg-sky-700 text-white" : "text-neutral-300 hover:bg-neutral-800"}`}
        >
          {label}
        </button>
      ))}
      <span className="text-neutral-400">
        {design.view === "flat"
          ? design.focus
            ? partLabel(design.focus)
            : "No interface"
          : "Click a part to select it. Close Design to use the scene."}
      </span>
    </div>
  );
}
