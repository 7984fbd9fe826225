// Whether the welcome questions are open, once per page load: `offer` opens them only the first time.
import { useSyncExternalStore } from "react";

let open = false;
let offered = false;
const listeners = new Set<() => void>();

function set(next: boolean): void {
  if (open === next) return;
  open = next;
  for (const listener of [...listeners]) listener();
}

export const surveyVisibility = {
  show: () => set(true),
  hide: () => set(false),
  offer(): void {
    if (offered) return;
    offered = true;
    set(true);
  },
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
  isOpen: () => open,
};

export function useSurveyOpen(): boolean {
  return useSyncExternalStore(surveyVisibility.subscribe, surveyVisibility.isOpen);
}
