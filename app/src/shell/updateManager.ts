// Runs an update: download, the close guard's permission, install, restart. One attempt at a
// time; a retry skips the steps an earlier attempt finished with the same update.
import { useQuery } from "@tanstack/react-query";
import { useSyncExternalStore } from "react";
import { closeGuard, type CloseGuard } from "./closeGuard";
import { isDesktopApp } from "./desktop";
import { restartApp } from "./process";
import { checkForUpdate, type AppUpdate } from "./updater";

export const updateInProgressError = "An update is already in progress.";

export interface UpdateManagerState {
  isPending: boolean;
  progress: string | null;
  error: Error | null;
}

export interface UpdateManager {
  run(update: AppUpdate): Promise<void>;
  snapshot(): UpdateManagerState;
  subscribe(listener: () => void): () => void;
}

function asError(failure: unknown): Error {
  return failure instanceof Error ? failure : new Error(String(failure));
}

/** The progress text of a download: whole percentages of a known length, else megabytes. */
export function downloadProgress(received: number, total: number): string {
  return total > 0 ? `${Math.round((received / total) * 100)}%` : `${(received / 1_000_000).toFixed(1)} MB`;
}

export function createUpdateManager(
  guard: Pick<CloseGuard, "beginInstall" | "endInstall">,
  restart: () => Promise<void>,
): UpdateManager {
  const downloaded = new WeakSet<AppUpdate>();
  const installed = new WeakSet<AppUpdate>();
  const listeners = new Set<() => void>();
  let state: UpdateManagerState = { isPending: false, progress: null, error: null };

  function publish(change: Partial<UpdateManagerState>) {
    state = { ...state, ...change };
    for (const listener of [...listeners]) listener();
  }

  async function download(update: AppUpdate) {
    publish({ progress: "Starting…" });
    let total = 0;
    let received = 0;
    await update.download((event) => {
      if (event.event === "Started") {
        total = event.data.contentLength ?? 0;
      } else if (event.event === "Progress") {
        received += event.data.chunkLength;
        const progress = downloadProgress(received, total);
        if (progress !== state.progress) publish({ progress });
      } else {
        publish({ progress: "Downloaded" });
      }
    });
    downloaded.add(update);
  }

  async function installAndRestart(update: AppUpdate) {
    try {
      if (!installed.has(update)) {
        publish({ progress: "Installing…" });
        await update.install();
        downloaded.delete(update);
        installed.add(update);
      }
      publish({ progress: "Restarting…" });
      await restart();
    } catch (failure) {
      guard.endInstall();
      throw failure;
    }
  }

  return {
    async run(update) {
      if (state.isPending) throw new Error(updateInProgressError);
      publish({ isPending: true, error: null });
      try {
        if (!downloaded.has(update) && !installed.has(update)) await download(update);
        await guard.beginInstall();
        await installAndRestart(update);
      } catch (failure) {
        const error = asError(failure);
        publish({ isPending: false, progress: null, error });
        throw error;
      }
    },
    snapshot: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export const updateManager = createUpdateManager(closeGuard, restartApp);

const HOUR = 3_600_000;

export const updateKeys = {
  appUpdate: ["app-update"] as const,
};

export function useAppUpdate() {
  const state = useSyncExternalStore(updateManager.subscribe, updateManager.snapshot);
  const found = useQuery({
    queryKey: updateKeys.appUpdate,
    queryFn: checkForUpdate,
    enabled: isDesktopApp() && !state.isPending,
    staleTime: HOUR,
    refetchInterval: 6 * HOUR,
    refetchOnWindowFocus: true,
    refetchOnMount: true,
    retry: false,
  });
  return {
    update: found.data ?? null,
    found,
    install: {
      isPending: state.isPending,
      isError: state.error !== null,
      error: state.error,
      mutate(update: AppUpdate) {
        // The failure is in the manager's state.
        updateManager.run(update).catch(() => undefined);
      },
    },
    progress: state.progress,
  };
}
