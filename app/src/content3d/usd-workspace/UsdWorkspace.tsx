// One USD scene of the project in a modal window: its objects, their details and placement, edits
// queued here and saved in one write as an edit layer, and exports to other formats.
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useRef, useState, type ReactNode } from "react";
import { api, type UsdEdit, type UsdWriteRequest } from "../../agent";
import { assetKeys } from "../../agent/assets";
import { fileKeys } from "../../agent/files";
import { confirmAction } from "../../shell/dialogs";
import { isUsdPath, pathName } from "../modelPaths";
import { queueEdit } from "./editQueue";
import { exportRequest, type ExportContent, type ExportFormat } from "./exportChoices";
import { reportLines } from "./reportLines";
import { useDetails, usePrims, useRuntimeStatus, useSceneSummary, type DetailView } from "./sceneReads";
import { button } from "./styles";
import { UsdDetails } from "./UsdDetails";
import { UsdEditFooter } from "./UsdEditFooter";
import { UsdExportPanel } from "./UsdExportPanel";
import { UsdObjectList } from "./UsdObjectList";
import { useModalDialog } from "./useModalDialog";
import { assetPath, convertedPath, editLayerPath } from "./workspacePaths";

export interface UsdSelection {
  prim: string | null;
  onSelect: (prim: string | null) => void;
}

export interface UsdWorkspaceProps {
  projectId: string;
  initialPath: string;
  onClose: () => void;
  renderPreview: (path: string, revision: string | undefined, selection?: UsdSelection) => ReactNode;
}

const CLOSE_QUESTION = "Close this scene and discard unsaved changes?";

export default function UsdWorkspace({ projectId, initialPath, onClose, renderPreview }: UsdWorkspaceProps) {
  const dialog = useRef<HTMLDialogElement>(null);
  useModalDialog(dialog);
  const queryClient = useQueryClient();
  const [path, setPath] = useState(initialPath);
  const [prim, setPrim] = useState<string | null>(null);
  const [panel, setPanel] = useState<"edit" | "export" | null>(null);
  const [view, setView] = useState<DetailView>("properties");
  const [edits, setEdits] = useState<UsdEdit[]>([]);
  const [layerPath, setLayerPath] = useState(() => editLayerPath(initialPath));
  const [format, setFormat] = useState<ExportFormat>("usdc");
  const [output, setOutput] = useState(() => convertedPath(initialPath));
  const [flatten, setFlatten] = useState(false);
  const [content, setContent] = useState<ExportContent>("scene");
  const outputRevisions = useRef(new Map<string, string>());
  const [report, setReport] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);

  const sourceIsUsd = isUsdPath(path);
  const status = useRuntimeStatus();
  const available = status.data?.available === true;
  const summary = useSceneSummary(projectId, path, available);
  const revision = summary.data?.revision;
  const reading = summary.isFetching;
  const editing = panel === "edit" && sourceIsUsd;
  const prims = usePrims(projectId, path, revision, editing && !reading);
  const details = useDetails<unknown>(projectId, path, revision, prim, view, editing && !reading);

  const write = useMutation({
    mutationFn: (request: UsdWriteRequest) => api.usd.write(projectId, request),
    onSuccess: (answer, request) => {
      outputRevisions.current.set(answer.output, answer.outputRevision);
      setReport(reportLines(request.action, answer));
      if (request.action === "edit") {
        setPath(answer.output);
        setEdits([]);
        setLayerPath(editLayerPath(answer.output));
      }
      void queryClient.invalidateQueries({ queryKey: assetKeys.assets(projectId) });
      void queryClient.invalidateQueries({ queryKey: fileKeys.files(projectId) });
    },
    onError: (failure) => setError(failure.message),
  });
  const writing = write.isPending;

  const send = (request: UsdWriteRequest) => {
    setError(null);
    setReport([]);
    const remembered = outputRevisions.current.get(request.output);
    write.mutate(remembered === undefined ? request : { ...request, outputRevision: remembered });
  };
  const queue = (edit: UsdEdit) => {
    const next = queueEdit(edits, edit);
    setError(next.error ?? null);
    setEdits(next.queue);
  };
  const select = (next: string | null) => {
    setPrim(next);
    setView("properties");
    if (next !== null) setPanel("edit");
  };
  const requestClose = async () => {
    if (writing) return;
    if (edits.length > 0 && !(await confirmAction(CLOSE_QUESTION))) return;
    onClose();
  };
  const saveAsAsset = (of: string) => {
    setOutput(assetPath(path, of));
    setFormat("glb");
    setContent("selection");
    setPanel("export");
  };

  const exportWrite =
    revision === undefined
      ? null
      : exportRequest({ path, revision, sourceIsUsd, content, prim, format, output, flatten });
  const canExport = exportWrite !== null && !writing && edits.length === 0;
  const canSave = revision !== undefined && !writing && layerPath.endsWith(".usda");
  const shownError = error ?? summary.error?.message ?? prims.error?.message ?? details.error?.message;
  const selection: UsdSelection | undefined = sourceIsUsd ? { prim, onSelect: select } : undefined;

  return (
    <dialog
      ref={dialog}
      aria-label={pathName(path)}
      onCancel={(event) => {
        event.preventDefault();
        void requestClose();
      }}
      className="m-auto max-h-[94vh] w-[min(80rem,96vw)] overflow-y-auto rounded-lg border border-neutral-800 bg-neutral-950 p-4 text-xs text-neutral-100 backdrop:bg-black/70"
    >
      <header className="mb-2 flex flex-wrap items-center gap-1">
        <div className="mr-auto">
          <h2 className="text-sm text-neutral-100">{pathName(path)}</h2>
          <p className="text-neutral-500">{`USD scene · ${path}`}</p>
        </div>
        {sourceIsUsd && (
          <button
            type="button"
            className={button}
            aria-pressed={panel === "edit"}
            onClick={() => setPanel((open) => (open === "edit" ? null : "edit"))}
          >
            Edit scene
          </button>
        )}
        <button
          type="button"
          className={button}
          aria-pressed={panel === "export"}
          onClick={() => setPanel((open) => (open === "export" ? null : "export"))}
        >
          Export…
        </button>
        <button
          type="button"
          className={button}
          disabled={writing || reading || edits.length > 0}
          title={
            edits.length > 0
              ? "Save or discard changes before reloading the source"
              : "Reload the scene from disk"
          }
          onClick={() => void summary.refetch()}
        >
          Refresh
        </button>
        <button type="button" className={button} disabled={writing} onClick={() => void requestClose()}>
          Close
        </button>
      </header>
      <RuntimeState status={status} />
      {shownError && (
        <p role="alert" className="text-rose-400">
          {shownError}
        </p>
      )}
      {writing && <p className="text-neutral-400">Saving scene…</p>}
      <div className="grid gap-3 md:grid-cols-[minmax(0,3fr)_minmax(0,2fr)]">
        <div className="space-y-1">
          {revision !== undefined || !sourceIsUsd ? (
            <div key={`${path}\n${revision ?? ""}`}>{renderPreview(path, revision, selection)}</div>
          ) : (
            reading && <p className="text-neutral-500">Opening the scene…</p>
          )}
          {edits.length > 0 && (
            <p className="text-amber-300">
              {`Preview shows the saved scene. Save your ${edits.length === 1 ? "change" : "changes"} to update it.`}
            </p>
          )}
        </div>
        <div className="space-y-3">
          {editing && revision !== undefined && !reading && (
            <fieldset disabled={writing} className="space-y-3">
              <UsdObjectList prims={prims} selected={prim} onSelect={select} />
              <UsdDetails
                projectId={projectId}
                path={path}
                revision={revision}
                prim={prim}
                view={view}
                details={details}
                edits={edits}
                writing={writing}
                onView={setView}
                onSelect={select}
                onSaveAsAsset={saveAsAsset}
                onQueue={queue}
              />
            </fieldset>
          )}
          {panel === "export" && (
            <UsdExportPanel
              sourceIsUsd={sourceIsUsd}
              prim={prim}
              content={content}
              format={format}
              output={output}
              flatten={flatten}
              summary={summary.data}
              writing={writing}
              hasEdits={edits.length > 0}
              canExport={canExport}
              onContent={setContent}
              onFormat={setFormat}
              onOutput={setOutput}
              onFlatten={setFlatten}
              onExport={() => exportWrite && send(exportWrite)}
            />
          )}
          {report.length > 0 && (
            <section aria-label="USD conversion report">
              <h3 className="text-neutral-200">USD conversion report</h3>
              <ul className="list-disc pl-4">
                {report.map((line, index) => (
                  <li key={index}>{line}</li>
                ))}
              </ul>
            </section>
          )}
        </div>
      </div>
      {edits.length > 0 && (
        <UsdEditFooter
          count={edits.length}
          layerPath={layerPath}
          canSave={canSave}
          writing={writing}
          onLayerPath={setLayerPath}
          onUndo={() => setEdits((queued) => queued.slice(0, -1))}
          onDiscard={() => setEdits([])}
          onSave={() =>
            revision !== undefined && send({ path, revision, output: layerPath, action: "edit", edits })
          }
        />
      )}
    </dialog>
  );
}

function RuntimeState({ status }: { status: ReturnType<typeof useRuntimeStatus> }) {
  if (status.isPending) return <p className="text-neutral-500">Preparing the USD viewer…</p>;
  const problem = status.error?.message ?? (status.data?.available ? undefined : status.data?.reason);
  if (problem === undefined) return null;
  return (
    <p role="alert" className="text-rose-400">
      {problem}
    </p>
  );
}
