// The first-success nudge: due after the first completed run, done for good once the card is closed
// or the user signs in.
import { useSyncExternalStore } from "react";

export type Nudge = "" | "due" | "done";

const nudgeKey = "quillmoor.nudge";

/** What storage holds; unreadable storage counts as done, so the card never nags by mistake. */
function readNudge(): Nudge {
  try {
    const stored = localStorage.getItem(nudgeKey);
    return stored === "due" || stored === "done" ? stored : "";
  } catch {
    return "done";
  }
}

export function createNudgeState() {
  let current = readNudge();
  const listeners = new Set<() => void>();
  const set = (next: Nudge) => {
    if (next === current || current === "done") return;
    current = next;
    try {
      localStorage.setItem(nudgeKey, next);
    } catch {
      // Kept for this page load only.
    }
    for (const listener of listeners) listener();
  };
  return {
    get: (): Nudge => current,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    due: () => set("due"),
    done: () => set("done"),
  };
}

export const nudgeState = createNudgeState();

export function useNudge(): Nudge {
  return useSyncExternalStore(nudgeState.subscribe, nudgeState.get);
}
