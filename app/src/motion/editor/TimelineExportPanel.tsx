// The take as an editable timeline for other tools: the agent writes the files from the saved take.
import { useState } from "react";
import {
  initialTimelineName,
  isValidTimelineName,
  readTimelineAnswer,
  timelineRequest,
  withTimelineExtension,
  type TimelineAnswer,
  type TimelineFormat,
  type UsdLayout,
} from "../film/timelineExport";
import { buttonClass, fieldClass, noteClass, sectionClass } from "./styles";
import { messageOf } from "../../ui/errorMessage";

export interface TimelineExportPanelProps {
  source: string;
  dirty: boolean;
  disabled: boolean;
  aspectRatio: number;
  onExport: (request: Record<string, unknown>) => Promise<unknown>;
  onDownload: (path: string) => Promise<void>;
  onBusy: (busy: boolean) => void;
}

const keepTakeNote =
  "Your take is still available. Choose a new export filename if the existing file was edited elsewhere.";

const notes: Record<TimelineFormat, string> = {
  usda: "Exports animated transforms and cameras. Geometry, materials and character rigs come from your scene assets.",
  otio: "Exports camera cuts and audio timing. Video media must be rendered separately. Save the OTIO file at the project root.",
};

export function TimelineExportPanel(props: TimelineExportPanelProps) {
  const { source, dirty, disabled, aspectRatio, onExport, onDownload, onBusy } = props;
  const [format, setFormat] = useState<TimelineFormat>("usda");
  const [layout, setLayout] = useState<UsdLayout>("single");
  const [name, setName] = useState(() => initialTimelineName(source));
  const [answer, setAnswer] = useState<TimelineAnswer>();
  const [busy, setBusy] = useState(false);
  const [downloading, setDownloading] = useState<string>();
  const [error, setError] = useState<string>();
  const valid = isValidTimelineName(name, format);

  const fail = (failure: unknown) => setError(`${messageOf(failure)} ${keepTakeNote}`);

  const exportTimeline = async () => {
    if (busy || disabled || !valid) return;
    setBusy(true);
    setError(undefined);
    onBusy(true);
    try {
      setAnswer(
        readTimelineAnswer(await onExport(timelineRequest(name, format, layout, aspectRatio, answer))),
      );
    } catch (failure) {
      fail(failure);
    } finally {
      setBusy(false);
      onBusy(false);
    }
  };

  const download = async (path: string) => {
    setDownloading(path);
    setError(undefined);
    try {
      await onDownload(path);
    } catch (failure) {
      fail(failure);
    } finally {
      setDownloading(undefined);
    }
  };

  const chooseFormat = (next: TimelineFormat) => {
    setFormat(next);
    setName((current) => withTimelineExtension(current, next));
    setError(undefined);
  };

  return (
    <section aria-label="Editable timeline" className={sectionClass}>
      <h4 className="font-semibold text-neutral-200">Editable timeline</h4>
      <p className={noteClass}>Exports the complete saved take.</p>
      <label className="flex items-center gap-2">
        Format
        <select
          aria-label="Timeline export format"
          className={fieldClass}
          value={format}
          disabled={busy}
          onChange={(event) => chooseFormat(event.target.value as TimelineFormat)}
        >
          <option value="usda">OpenUSD · animation and cameras</option>
          <option value="otio">OpenTimelineIO · cuts and audio</option>
        </select>
      </label>
      {format === "usda" && (
        <label className="flex items-center gap-2">
          Structure
          <select
            aria-label="USD export structure"
            className={fieldClass}
            value={layout}
            disabled={busy}
            onChange={(event) => setLayout(event.target.value as UsdLayout)}
          >
            <option value="single">Single file</option>
            <option value="layers">Separate motion and camera layers</option>
          </select>
        </label>
      )}
      <label className="flex items-center gap-2">
        Project file
        <input
          aria-label="Timeline export file"
          className={fieldClass}
          value={name}
          disabled={busy}
          onChange={(event) => setName(event.target.value)}
        />
      </label>
      <button
        type="button"
        className={buttonClass}
        disabled={busy || disabled || !valid}
        onClick={exportTimeline}
      >
        {busy ? "Exporting timeline…" : dirty ? "Save and export timeline" : "Export timeline"}
      </button>
      <p className={noteClass}>
        {notes[format]}
        {format === "usda" &&
          layout === "layers" &&
          " Keep the entry file and both layers together when moving the export."}
      </p>
      {!valid && (
        <p className={noteClass}>
          {format === "otio"
            ? "Use a filename ending in .otio, without a folder."
            : "Use a project path ending in .usda."}
        </p>
      )}
      {answer && (
        <div className="flex flex-col gap-1">
          <p>
            Saved {answer.output} · {((answer.bytes ?? 0) / 1024).toFixed(1)} KB
          </p>
          <ul>
            {answer.files.map(({ path }) => (
              <li key={path} className="flex items-center gap-2">
                <span className="truncate">{path}</span>
                <button
                  type="button"
                  className={buttonClass}
                  disabled={downloading !== undefined}
                  onClick={() => void download(path)}
                >
                  {downloading === path ? "Preparing…" : "Download"}
                </button>
              </li>
            ))}
          </ul>
          {answer.warnings.length > 0 && (
            <details>
              <summary>Export notes ({answer.warnings.length})</summary>
              <ul>
                {answer.warnings.map((warning, index) => (
                  <li key={index}>{warning}</li>
                ))}
              </ul>
            </details>
          )}
        </div>
      )}
      {error && (
        <p role="alert" className="text-red-400">
          {error}
        </p>
      )}
    </section>
  );
}
