import type { TakeRevision, TakeSnapshot } from "../../agent/motion";

export interface SaveBeforeExportInputs<T> {
  dirty: boolean;
  revision: TakeRevision | undefined;
  blocked: boolean;
  save: () => Promise<TakeSnapshot>;
  exportArtifact: (revision: TakeRevision) => Promise<T>;
}

/** The save before a film or timeline export. */
export async function saveBeforeExport<T>(_inputs: SaveBeforeExportInputs<T>): Promise<T> {
  throw new Error("Exporting is not available yet.");
}
