// The page's side of the file edit store: its conditional write and the step every run and
// comparison awaits before it starts.
import type { QueryClient } from "@tanstack/react-query";
import { api } from "../agent";
import { fileKeys } from "../agent/files";
import { putSavedText } from "./codeQueries";
import type { FileEditStore, WriteFile } from "./fileEditStore";
import { messageOf } from "../ui/errorMessage";

type WriteProjectFile = typeof api.projects.writeFile;

/** Writes a file only when it still holds `base`; the written text becomes its saved text. */
export function projectFileWriter(
  projectId: string,
  client: QueryClient,
  writeFile: WriteProjectFile = api.projects.writeFile,
): WriteFile {
  return async (path, content, base) => {
    try {
      await writeFile(projectId, path, content, { content: base });
    } catch (error) {
      // Read the saved text again, so a change made elsewhere shows as a conflict.
      void client.invalidateQueries({ queryKey: fileKeys.file(projectId, path), exact: true });
      throw new Error(`Could not save ${path}: ${messageOf(error)}`, { cause: error });
    }
    putSavedText(client, projectId, path, content);
  };
}

export type BeforeRunStep = () => Promise<void>;

/** Saves every edit, lets the motion editor store its take, then insists nothing is left unsaved. */
export function beforeRunStep(store: FileEditStore, motionStep: () => BeforeRunStep | null): BeforeRunStep {
  return async () => {
    await store.flush();
    await motionStep()?.();
    store.assertClean();
  };
}

/** Where the motion editor registers its own before-run step while it is mounted. */
export class MotionStepSlot {
  private step: BeforeRunStep | null = null;
  register = (step: BeforeRunStep | null) => {
    this.step = step;
  };
  read = (): BeforeRunStep | null => this.step;
}
