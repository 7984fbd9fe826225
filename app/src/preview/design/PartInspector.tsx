// The right column while designing: undo and redo, the selected part's properties or the theme.
import { useState } from "react";
import type { UiExportTarget } from "./exportTargets";
import { PartProperties } from "./PartProperties";
import { sourceStart } from "./parts";
import { ThemeEditor } from "./ThemeEditor";
import { UiExportDialog } from "./UiExportDialog";
import type { UiDesignState } from "./useUiDesigner";

const designKeys = [
  ["⌘Z", "Ctrl+Z", "Undo"],
  ["⇧⌘Z", "Ctrl+Y", "Redo"],
  ["Delete", "Delete", "Remove the part"],
  ["⌘D", "Ctrl+D", "Duplicate it"],
  ["⌥↑ ⌥↓", "Alt+↑ Alt+↓", "Move it in its row or column"],
  ["Arrows", "Arrows", "Move a panel 1 cm (Shift: 5 cm)"],
  ["Esc", "Esc", "Clear the selection"],
] as const;

const onMac = () => typeof navigator !== "undefined" && navigator.platform.includes("Mac");

export const runningNotice =
  "The agent is working. Its changes show here as it makes them; your edits wait until it finishes.";

export function PartInspector({
  design,
  onShowCode,
  onAnimate,
}: {
  design: UiDesignState;
  onShowCode: (source: string) => void;
  onAnimate: (id: string) => void;
}) {
  const [exportTarget, setExportTarget] = useState<UiExportTarget | null>(null);
  const { element, selected, locked } = design;
  const mac = onMac();
  return (
    <aside className="flex w-72 shrink-0 flex-col gap-3 overflow-auto border-l border-neutral-800 bg-neutral-950 p-3 text-xs text-neutral-300">
      <p className="text-neutral-400">
        Every change goes into the code. Change the selected part here or ask the agent.
      </p>
      <div className="flex items-center gap-1">
        <span className="group relative">
          <button type="button" className="rounded bg-neutral-800 px-2 py-0.5">
            Keys
          </button>
          <table className="absolute left-0 top-6 z-30 hidden whitespace-nowrap rounded border border-neutral-700 bg-neutral-900 p-2 group-hover:table">
            <tbody>
              {designKeys.map(([macKey, otherKey, action]) => (
                <tr key={action}>
                  <td className="pr-2 font-mono">{mac ? macKey : otherKey}</td>
                  <td>{action}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </span>
        <button
          type="button"
          title="Undo the last design edit (⌘Z / Ctrl+Z)"
          disabled={design.undo.length === 0 || locked}
          onClick={design.undoLast}
          className="rounded bg-neutral-800 px-2 py-0.5 disabled:opacity-50"
        >
          Undo
        </button>
        <button
          type="button"
          title="Redo (⇧⌘Z / Ctrl+Y)"
          aria-label="Redo"
          disabled={design.redo.length === 0 || locked}
          onClick={design.redoLast}
          className="rounded bg-neutral-800 px-2 py-0.5 disabled:opacity-50"
        >
          Redo
        </button>
      </div>
      {design.error && (
        <p role="alert" className="text-red-400">
          {design.error}
        </p>
      )}
      {design.running && <p className="text-amber-300">{runningNotice}</p>}
      {selected ? (
        element.data ? (
          <PartProperties
            key={sourceStart(element.data.source)}
            design={design}
            element={element.data}
            onShowCode={onShowCode}
            onAnimate={onAnimate}
            onExport={setExportTarget}
          />
        ) : element.error ? (
          <p role="alert" className="text-red-400">
            {element.error}
          </p>
        ) : (
          <p className="text-neutral-500">Reading the code…</p>
        )
      ) : (
        <>
          <p className="text-neutral-500">Click a part to select it, or change the theme every part uses.</p>
          {design.theme && <ThemeEditor design={design} theme={design.theme} />}
        </>
      )}
      {exportTarget && element.data && (
        <UiExportDialog
          projectId={design.projectId}
          source={element.data.source}
          signature={element.data.signature}
          target={exportTarget}
          onClose={() => setExportTarget(null)}
        />
      )}
    </aside>
  );
}
