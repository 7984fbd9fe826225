// The left column while designing: the scene's interfaces, their comfort checks and parts.
import { partLabel } from "./parts";
import { PartsTree } from "./PartsTree";
import { UiKitStarter } from "./UiKitStarter";
import type { UiDesignState } from "./useUiDesigner";
import { XrComfortPanel } from "./XrComfortPanel";

export function DesignPanel({
  design,
  onClose,
  onAsk,
}: {
  design: UiDesignState;
  onClose: () => void;
  onAsk?: (prompt: string) => void;
}) {
  const { nodes, interfaces, focus } = design;
  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-auto p-3 text-xs text-neutral-300">
      <div className="flex items-center justify-between">
        <h2 className="text-sm font-medium text-neutral-100">Design</h2>
        <button type="button" className="text-sky-400 hover:underline" onClick={onClose}>
          Back to files
        </button>
      </div>
      <section className="flex flex-col gap-1">
        <h3 className="font-medium text-neutral-200">Interfaces</h3>
        {nodes === null ? (
          <p className="text-neutral-500">Waiting for the preview…</p>
        ) : interfaces.length === 0 ? (
          <UiKitStarter design={design} onAsk={onAsk} />
        ) : (
          interfaces.map((node) => (
            <button
              key={node.use}
              type="button"
              title={node.use}
              aria-pressed={focus?.use === node.use}
              onClick={() => design.show(node)}
              className={`rounded px-2 py-0.5 text-left ${focus?.use === node.use ? "bg-sky-900/60 text-white" : "hover:bg-neutral-800"}`}
            >
              {partLabel(node)}
            </button>
          ))
        )}
      </section>
      {focus && <XrComfortPanel design={design} onAsk={onAsk} />}
      {focus && (
        <section className="flex flex-col gap-1">
          <h3 className="font-medium text-neutral-200">Parts</h3>
          <PartsTree design={design} top={focus} />
        </section>
      )}
    </div>
  );
}
