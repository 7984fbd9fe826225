import type { TakeRevision, TakeSnapshot } from "../../agent/motion";

export interface SaveBeforeExportInputs<T> {
  dirty: boolean;
  revision: TakeRevision | undefined;
  blocked: boolean;
  save: () => Promise<TakeSnapshot>;
  exportArtifact: (revision: TakeRevision) => Promise<T>;
}

/** Exports always start from a saved take, so that what the agent writes matches what was edited. */
export async function saveBeforeExport<T>(inputs: SaveBeforeExportInputs<T>): Promise<T> {
  if (inputs.blocked) {
    throw new Error("Resolve the current animation operation or load the latest take before exporting.");
  }
  let revision = inputs.revision;
  if (inputs.dirty || revision === undefined) {
    const saved = await inputs.save();
    if (saved.revision === undefined || saved.revision !== saved.appliedRevision) {
      throw new Error("The take changed after saving. Load the latest version before exporting.");
    }
    revision = saved.revision;
  }
  return inputs.exportArtifact(revision);
}
