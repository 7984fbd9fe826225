// The selected panel written for another platform by the agent, to copy from.
import { useQuery } from "../../ui/queries";
import { useEffect, useState } from "react";
import { api } from "../../agent";
import { uiKeys } from "../../agent/ui";
import { uiExportTargets, type UiExportTarget } from "./exportTargets";
import { messageOf } from "../../ui/errorMessage";
import { takeEscape } from "../../ui/takeEscape";
import { useCopy } from "../../ui/useCopy";

export function UiExportDialog({
  projectId,
  source,
  signature,
  target: initialTarget,
  onClose,
}: {
  projectId: string;
  source: string;
  signature: string;
  target: UiExportTarget;
  onClose: () => void;
}) {
  const [target, setTarget] = useState<UiExportTarget>(initialTarget);
  const [chosen, setChosen] = useState(0);
  const copy = useCopy();
  const exported = useQuery({
    queryKey: uiKeys.export(projectId, source, signature, target),
    queryFn: () => api.ui.export(projectId, source, signature, target),
    retry: false,
  });
  useEffect(() => {
    // Heard before the designer's keys, so that Escape closes the dialog and nothing else.
    const onKey = (event: KeyboardEvent) => {
      if (takeEscape(event)) onClose();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [onClose]);

  const files = Array.isArray(exported.data?.files) ? exported.data.files : [];
  const notes = Array.isArray(exported.data?.notes) ? exported.data.notes : [];
  const index = Math.min(chosen, Math.max(0, files.length - 1));
  const file = files[index];

  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-black/50" onClick={onClose}>
      <div
        role="dialog"
        aria-label="Use this panel on another platform"
        className="flex max-h-[80vh] w-[min(48rem,90vw)] flex-col gap-2 rounded border border-neutral-700 bg-neutral-900 p-3 text-xs text-neutral-200"
        onClick={(event) => event.stopPropagation()}
      >
        <div className="flex items-center justify-between">
          <h2 className="text-sm font-medium">Use on another platform</h2>
          <button type="button" onClick={onClose} className="text-neutral-400 hover:text-white">
            Close
          </button>
        </div>
        <div role="tablist" className="flex gap-1">
          {uiExportTargets.map((entry) => (
            <button
              key={entry.id}
              type="button"
              role="tab"
              aria-selected={entry.id === target}
              onClick={() => {
                setTarget(entry.id);
                setChosen(0);
              }}
              className={`flex flex-col rounded px-2 py-1 text-left ${entry.id === target ? "bg-sky-800 text-white" : "bg-neutral-800 hover:bg-neutral-700"}`}
            >
              <span>{entry.label}</span>
              <span className="text-[10px] text-neutral-400">{entry.device}</span>
            </button>
          ))}
        </div>
        {exported.isPending ? (
          <p className="text-neutral-400">Writing it…</p>
        ) : exported.isError ? (
          <p role="alert" className="text-red-400">
            {messageOf(exported.error)}
          </p>
        ) : (
          <>
            <div className="flex flex-wrap items-center gap-1">
              {files.map((entry, i) => (
                <button
                  key={`${entry.name}-${i}`}
                  type="button"
                  aria-pressed={i === index}
                  onClick={() => setChosen(i)}
                  className={`rounded px-2 py-0.5 ${i === index ? "bg-neutral-600" : "bg-neutral-800 hover:bg-neutral-700"}`}
                >
                  {entry.name}
                </button>
              ))}
              <button
                type="button"
                disabled={!file}
                onClick={() => file && void copy.copy(file.code)}
                className="ml-auto rounded bg-sky-700 px-2 py-0.5 text-white disabled:opacity-50"
              >
                {copy.copied ? "Copied" : "Copy"}
              </button>
            </div>
            {copy.error && <p className="text-red-400">{copy.error}</p>}
            {file && (
              <pre className="min-h-0 flex-1 overflow-auto rounded bg-black/60 p-2 font-mono text-[11px]">
                {file.code}
              </pre>
            )}
            {notes.length > 0 && (
              <ul className="list-disc pl-5 text-neutral-400">
                {notes.map((note, i) => (
                  <li key={i}>{note}</li>
                ))}
              </ul>
            )}
          </>
        )}
      </div>
    </div>
  );
}
