import { describe, expect, it, vi } from "vitest";
import { createCloseGuard, installRunningError, unsavedWorkInstallError } from "../../src/shell/closeGuard";
import { createUpdateManager, updateInProgressError } from "../../src/shell/updateManager";
import type { AppUpdate, DownloadEvent } from "../../src/shell/updater";

/** An update whose download streams the given events. */
function fakeUpdate(events: DownloadEvent[] = [{ event: "Finished" }]) {
  const update = {
    version: "0.21.5",
    currentVersion: "0.21.4",
    date: null,
    body: "",
    download: vi.fn(async (onEvent?: (event: DownloadEvent) => void) => {
      for (const event of events) onEvent?.(event);
    }),
    install: vi.fn(async () => undefined),
  } satisfies AppUpdate;
  return update;
}

function setup(restart = vi.fn(async () => undefined)) {
  const guard = createCloseGuard(async () => undefined);
  const manager = createUpdateManager(guard, restart);
  const seen: (string | null)[] = [null];
  manager.subscribe(() => {
    const { progress } = manager.snapshot();
    if (seen[seen.length - 1] !== progress) seen.push(progress);
  });
  return { guard, manager, restart, seen };
}

const chunks = (count: number, chunkLength: number): DownloadEvent[] =>
  Array.from({ length: count }, () => ({ event: "Progress", data: { chunkLength } }));

describe("update manager", () => {
  it.each([
    {
      name: "without a length: megabytes with one decimal",
      events: [{ event: "Started", data: {} }, ...chunks(3, 500_000)] as DownloadEvent[],
      texts: ["0.5 MB", "1.0 MB", "1.5 MB"],
    },
    {
      name: "with a length: whole percentages",
      events: [{ event: "Started", data: { contentLength: 3_000 } }, ...chunks(3, 1_000)] as DownloadEvent[],
      texts: ["33%", "67%", "100%"],
    },
  ])("reports the download $name", async ({ events, texts }) => {
    const { manager, seen } = setup();
    await manager.run(fakeUpdate([...events, { event: "Finished" }]));
    expect(seen).toEqual([null, "Starting…", ...texts, "Downloaded", "Installing…", "Restarting…"]);
    expect(manager.snapshot()).toEqual({ isPending: true, progress: "Restarting…", error: null });
  });

  it("refuses a second run while one is under way, without touching the state", async () => {
    let finish = () => {};
    const update = fakeUpdate();
    update.download.mockImplementation(() => new Promise<void>((resolve) => (finish = resolve)));
    const { manager } = setup();
    const first = manager.run(update);
    const during = manager.snapshot();
    await expect(manager.run(fakeUpdate())).rejects.toThrow(updateInProgressError);
    expect(manager.snapshot()).toBe(during);
    finish();
    await first;
  });

  it("keeps the download when unsaved work refuses the install, and retries without it", async () => {
    const { guard, manager } = setup();
    const update = fakeUpdate();
    const release = guard.hold();
    await expect(manager.run(update)).rejects.toThrow(unsavedWorkInstallError);
    expect(manager.snapshot()).toMatchObject({ isPending: false, progress: null });
    expect(manager.snapshot().error?.message).toBe(unsavedWorkInstallError);
    expect(update.install).not.toHaveBeenCalled();

    release();
    await manager.run(update);
    expect(update.download).toHaveBeenCalledTimes(1);
    expect(update.install).toHaveBeenCalledTimes(1);
  });

  it("retries only the restart after an install whose restart failed", async () => {
    const restart = vi.fn().mockRejectedValueOnce("restart refused").mockResolvedValue(undefined);
    const { guard, manager } = setup(restart);
    const update = fakeUpdate();
    await expect(manager.run(update)).rejects.toThrow("restart refused");
    // The failure is an Error and the install cover is lifted again.
    expect(manager.snapshot().error).toBeInstanceOf(Error);
    expect(guard.snapshot().installing).toBe(false);

    await manager.run(update);
    expect(update.download).toHaveBeenCalledTimes(1);
    expect(update.install).toHaveBeenCalledTimes(1);
    expect(restart).toHaveBeenCalledTimes(2);
  });

  it("ends as an error when another install runs or the download fails", async () => {
    const { guard, manager } = setup();
    await guard.beginInstall();
    await expect(manager.run(fakeUpdate())).rejects.toThrow(installRunningError);
    guard.endInstall();

    const failing = fakeUpdate();
    failing.download.mockRejectedValue("the update's signature does not match this app's signing key");
    await expect(manager.run(failing)).rejects.toThrow("signing key");
    expect(manager.snapshot()).toMatchObject({ isPending: false, progress: null });
  });
});
