// The page's count of holders of unsaved work. The shell hears only the changes between none and
// some, one report after the other, and refuses to quit while work is held.
import { useLayoutEffect, useSyncExternalStore } from "react";
import { invoke } from "./bridge";
import { isDesktopApp } from "./desktop";

export interface CloseGuardState {
  /** At least one holder of unsaved work. */
  dirty: boolean;
  /** An update install is under way. */
  installing: boolean;
  /** The last report to the shell failed. */
  error: string | null;
}

export const closeProtectionError =
  "Close protection could not be enabled. Save your work before closing Quillmoor.";
export const unsavedWorkInstallError =
  "Save your edits and wait for current work to finish before installing the update.";
export const installRunningError = "An update is already being installed.";

export interface CloseGuard {
  hold(): () => void;
  retry(): void;
  beginInstall(): Promise<void>;
  endInstall(): void;
  snapshot(): CloseGuardState;
  subscribe(listener: () => void): () => void;
}

/** A close guard that reports through `sync`. */
export function createCloseGuard(sync: (dirty: boolean) => Promise<unknown>): CloseGuard {
  let state: CloseGuardState = { dirty: false, installing: false, error: null };
  const holders = new Set<symbol>();
  const listeners = new Set<() => void>();
  let reports: Promise<void> = Promise.resolve();

  function publish(change: Partial<CloseGuardState>) {
    state = { ...state, ...change };
    for (const listener of [...listeners]) listener();
  }

  function report(dirty: boolean) {
    // The chain never fails, so a failed report does not hold back the next one.
    reports = reports
      .then(() => sync(dirty))
      .then(
        () => {
          if (state.error !== null) publish({ error: null });
        },
        () => publish({ error: closeProtectionError }),
      );
  }

  function evaluate() {
    const dirty = holders.size > 0;
    if (dirty === state.dirty) return;
    publish({ dirty });
    report(dirty);
  }

  return {
    hold() {
      const token = Symbol("hold");
      holders.add(token);
      evaluate();
      return () => {
        if (holders.delete(token)) evaluate();
      };
    },
    retry() {
      report(state.dirty);
    },
    async beginInstall() {
      if (state.dirty) throw new Error(unsavedWorkInstallError);
      if (state.installing) throw new Error(installRunningError);
      publish({ installing: true });
      await reports;
      if (state.dirty || state.error !== null) {
        const message = state.error ?? unsavedWorkInstallError;
        publish({ installing: false });
        throw new Error(message);
      }
    },
    endInstall() {
      publish({ installing: false });
    },
    snapshot: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export const closeGuard = createCloseGuard(async (dirty) => {
  if (isDesktopApp()) await invoke("set_unsaved_changes", { dirty });
});

export function useCloseGuardState(): CloseGuardState {
  return useSyncExternalStore(closeGuard.subscribe, closeGuard.snapshot);
}

/** Holds the close guard while `active` is true and the component is mounted. */
export function useHoldCloseGuard(active: boolean): void {
  useLayoutEffect(() => (active ? closeGuard.hold() : undefined), [active]);
}
