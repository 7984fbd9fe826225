// Export a copy of the scene (or of a glTF model) in another format, or save the selected prim
// with what it needs as an asset of its own.
import type { UsdReadAnswer } from "../../agent";
import { exportFormats, type ExportContent, type ExportFormat } from "./exportChoices";
import type { SceneSummary } from "./sceneReads";
import { button, field } from "./styles";
import { withExtension } from "./workspacePaths";

export interface UsdExportPanelProps {
  sourceIsUsd: boolean;
  prim: string | null;
  content: ExportContent;
  format: ExportFormat;
  output: string;
  flatten: boolean;
  summary: UsdReadAnswer<SceneSummary> | undefined;
  writing: boolean;
  hasEdits: boolean;
  canExport: boolean;
  onContent: (content: ExportContent) => void;
  onFormat: (format: ExportFormat) => void;
  onOutput: (output: string) => void;
  onFlatten: (flatten: boolean) => void;
  onExport: () => void;
}

export function UsdExportPanel(props: UsdExportPanelProps) {
  const { sourceIsUsd, prim, content, format, output, writing } = props;
  const selection = content === "selection";
  const formats = exportFormats.filter((f) => sourceIsUsd || !f.usdOnly);
  return (
    <section aria-label="Export" className="space-y-2">
      <h3 className="text-neutral-200">{selection ? "Save selection as an asset" : "Export a copy"}</h3>
      <p className="text-neutral-500">
        Choose where you want to use this scene. Your source file stays intact.
      </p>
      {sourceIsUsd && (
        <label className="flex items-center gap-1">
          Include
          <select
            className={field}
            value={content}
            disabled={writing}
            onChange={(event) => props.onContent(event.target.value as ExportContent)}
          >
            <option value="scene">Whole scene</option>
            <option value="selection" disabled={prim === null}>
              Selected object and its children
            </option>
          </select>
        </label>
      )}
      {selection && (
        <>
          <p className="break-all">{prim ?? "Select an object in the preview first."}</p>
          <p className="text-neutral-500">
            Includes its materials and required rig. Keeps the current variations and placement.
          </p>
        </>
      )}
      <label className="flex items-center gap-1">
        Format
        <select
          className={field}
          value={format}
          disabled={writing}
          onChange={(event) => {
            const next = event.target.value as ExportFormat;
            props.onFormat(next);
            props.onOutput(withExtension(output, `.${next}`));
          }}
        >
          {formats.map((f) => (
            <option key={f.format} value={f.format}>
              {f.label}
            </option>
          ))}
        </select>
      </label>
      <p className="text-neutral-500">{exportFormats.find((f) => f.format === format)?.note}</p>
      <label className="flex items-center gap-1">
        Save as
        <input
          className={`${field} min-w-0 flex-1`}
          value={output}
          disabled={writing}
          onChange={(event) => props.onOutput(event.target.value)}
        />
      </label>
      {!selection && (
        <details>
          <summary>Advanced export settings</summary>
          <label className="flex items-center gap-1">
            <input
              type="checkbox"
              checked={props.flatten}
              disabled={writing || !sourceIsUsd || format === "glb"}
              onChange={(event) => props.onFlatten(event.target.checked)}
            />
            Combine layers into one scene
          </label>
          <p className="text-neutral-500">
            Keeps the selected variations and resolves layer references. Alternative variations are not
            preserved.
          </p>
        </details>
      )}
      {props.hasEdits && <p className="text-amber-300">Save or discard your changes before exporting.</p>}
      <button type="button" className={button} disabled={!props.canExport} onClick={props.onExport}>
        {selection ? "Save asset" : "Export scene"}
      </button>
      <SceneInformation summary={props.summary} />
    </section>
  );
}

function SceneInformation({ summary }: { summary: UsdReadAnswer<SceneSummary> | undefined }) {
  if (!summary) return null;
  const scene: SceneSummary = summary.result ?? {};
  const ends = [scene.startTimeCode, scene.endTimeCode].filter((t) => t !== undefined && t !== null);
  const range = ends.length > 0 ? ends.join("–") : undefined;
  const facts: [string, unknown][] = [
    ["Referenced files", summary.dependencies],
    ["Up axis", scene.upAxis],
    ["Meters per unit", scene.metersPerUnit],
    ["Frame rate", scene.framesPerSecond === undefined ? undefined : `${scene.framesPerSecond} fps`],
    ["Animation range", range],
  ];
  return (
    <dl aria-label="Scene information" className="grid grid-cols-2 gap-x-2">
      {facts
        .filter(([, value]) => value !== undefined && value !== null)
        .map(([label, value]) => (
          <div key={label} className="contents">
            <dt className="text-neutral-500">{label}</dt>
            <dd>{String(value)}</dd>
          </div>
        ))}
    </dl>
  );
}
