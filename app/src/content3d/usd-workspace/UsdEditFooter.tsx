// The queued edits: undo, discard, and saving them as an edit layer over the scene.
import { unsavedText } from "./editQueue";
import { button, field } from "./styles";

export interface UsdEditFooterProps {
  count: number;
  layerPath: string;
  canSave: boolean;
  /** A write is running: the queue and the layer it goes to stay as sent. */
  writing: boolean;
  onLayerPath: (path: string) => void;
  onUndo: () => void;
  onDiscard: () => void;
  onSave: () => void;
}

export function UsdEditFooter({ count, layerPath, canSave, writing, ...on }: UsdEditFooterProps) {
  return (
    <footer className="space-y-1 border-t border-neutral-800 pt-2">
      <div className="flex flex-wrap items-center gap-1">
        <span>{unsavedText(count)}</span>
        <button type="button" className={button} disabled={writing} onClick={on.onUndo}>
          Undo last change
        </button>
        <button type="button" className={button} disabled={writing} onClick={on.onDiscard}>
          Discard changes
        </button>
        <button type="button" className={button} disabled={!canSave} onClick={on.onSave}>
          Save changes
        </button>
      </div>
      <details>
        <summary>Save as a separate edit layer</summary>
        <label className="flex items-center gap-1">
          File
          <input
            className={`${field} min-w-0 flex-1`}
            value={layerPath}
            disabled={writing}
            onChange={(event) => on.onLayerPath(event.target.value)}
          />
        </label>
        <p className="text-neutral-500">
          The edit layer references your original scene. Keep both files together.
        </p>
      </details>
    </footer>
  );
}
