// The edits queued in the workspace until they are saved as one edit layer.
import type { UsdEdit } from "../../agent";

export const MAX_QUEUED_EDITS = 128;
export const QUEUE_FULL_MESSAGE = "Save your changes before adding more.";

/** The queue with the edit added, or the message when it is full. */
export function queueEdit(queue: readonly UsdEdit[], edit: UsdEdit): { queue: UsdEdit[]; error?: string } {
  if (queue.length >= MAX_QUEUED_EDITS) return { queue: [...queue], error: QUEUE_FULL_MESSAGE };
  return { queue: [...queue, edit] };
}

export const unsavedText = (count: number) => `${count} unsaved ${count === 1 ? "change" : "changes"}`;
