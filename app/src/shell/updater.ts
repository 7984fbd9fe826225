// The shell's updater as the page sees it: a check that finds a newer release, and the update
// object that downloads it (the shell keeps the verified bytes) and installs it.
import { channel, invoke } from "./bridge";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface AppUpdate {
  readonly version: string;
  readonly currentVersion: string;
  readonly date: string | null;
  readonly body: string;
  /** Downloads and verifies the release in the shell, reporting progress in order. */
  download(onEvent?: (event: DownloadEvent) => void): Promise<void>;
  /** Installs what `download` fetched. */
  install(): Promise<void>;
}

interface UpdateRecord {
  rid: number;
  version: string;
  currentVersion: string;
  date?: string | null;
  body?: string | null;
}

// The shell answers the same handle while the release is unchanged; one object per handle keeps
// what the page remembers about an update across checks.
const updates = new Map<number, AppUpdate>();

function updateFor(record: UpdateRecord): AppUpdate {
  let bytesRid: number | null = null;
  return {
    version: record.version,
    currentVersion: record.currentVersion,
    date: record.date ?? null,
    body: record.body ?? "",
    async download(onEvent) {
      const onEventChannel = channel<DownloadEvent>((event) => onEvent?.(event));
      bytesRid = await invoke<number>("plugin:updater|download", {
        onEvent: onEventChannel,
        rid: record.rid,
      });
    },
    async install() {
      if (bytesRid === null) throw new Error("The update has not been downloaded.");
      await invoke("plugin:updater|install", { updateRid: record.rid, bytesRid });
    },
  };
}

/** Asks the shell for a release newer than the running one; null when there is none. */
export async function checkForUpdate(): Promise<AppUpdate | null> {
  const record = await invoke<UpdateRecord | null>("plugin:updater|check", {});
  if (!record) return null;
  let update = updates.get(record.rid);
  if (!update) {
    update = updateFor(record);
    updates.set(record.rid, update);
  }
  return update;
}
