// Where a card that waits for the user goes. A screen whose corner holds controls hands over a
// place of its own that covers none of them; elsewhere the card floats at the window's corner.
import { useSyncExternalStore } from "react";

let slot: HTMLElement | null = null;
const listeners = new Set<() => void>();

function set(next: HTMLElement | null): void {
  if (slot === next) return;
  slot = next;
  for (const listener of [...listeners]) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** A ref callback for the element that takes the card while it is mounted. */
export function holdCardSlot(element: HTMLElement | null): (() => void) | undefined {
  if (!element) return undefined;
  set(element);
  return () => {
    if (slot === element) set(null);
  };
}

export function useCardSlot(): HTMLElement | null {
  return useSyncExternalStore(subscribe, () => slot);
}
