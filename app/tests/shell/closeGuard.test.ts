import { describe, expect, it } from "vitest";
import {
  closeProtectionError,
  createCloseGuard,
  installRunningError,
  unsavedWorkInstallError,
} from "../../src/shell/closeGuard";

/** A shell whose answers the test releases one at a time, recording the order of arrival. */
function scriptedShell() {
  const started: boolean[] = [];
  const pending: { resolve: () => void; reject: () => void }[] = [];
  const sync = (dirty: boolean) =>
    new Promise<void>((resolve, reject) => {
      started.push(dirty);
      pending.push({ resolve, reject });
    });
  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
  return {
    sync,
    started,
    async answer(ok = true) {
      await flush();
      const next = pending.shift();
      if (!next) throw new Error("no report in flight");
      if (ok) next.resolve();
      else next.reject();
      await flush();
    },
    inFlight: () => pending.length,
    flush,
  };
}

describe("close guard reports", () => {
  it("reports only the changes between no holders and some", async () => {
    const shell = scriptedShell();
    const guard = createCloseGuard(shell.sync);
    const releaseFirst = guard.hold();
    const releaseSecond = guard.hold();
    releaseFirst();
    releaseFirst();
    await shell.answer();
    expect(guard.snapshot().dirty).toBe(true);
    releaseSecond();
    await shell.answer();
    expect(shell.started).toEqual([true, false]);
    expect(guard.snapshot().dirty).toBe(false);
  });

  it("sends a report only after the one before has settled, in the order made", async () => {
    const shell = scriptedShell();
    const guard = createCloseGuard(shell.sync);
    const release = guard.hold();
    release();
    guard.hold();
    await shell.flush();
    expect(shell.started).toEqual([true]);
    expect(shell.inFlight()).toBe(1);
    await shell.answer();
    expect(shell.started).toEqual([true, false]);
    await shell.answer();
    await shell.answer();
    expect(shell.started).toEqual([true, false, true]);
  });

  it("shows the error after a failed report, keeps going, and clears it on a successful retry", async () => {
    const shell = scriptedShell();
    const guard = createCloseGuard(shell.sync);
    const release = guard.hold();
    release();
    await shell.answer(false);
    expect(guard.snapshot().error).toBe(closeProtectionError);
    await shell.answer(false);
    expect(guard.snapshot().error).toBe(closeProtectionError);
    guard.retry();
    await shell.answer();
    expect(shell.started).toEqual([true, false, false]);
    expect(guard.snapshot().error).toBeNull();
  });

  it("replaces the state record on every change and tells subscribers", () => {
    const guard = createCloseGuard(async () => {});
    const before = guard.snapshot();
    let calls = 0;
    const unsubscribe = guard.subscribe(() => calls++);
    guard.hold();
    expect(guard.snapshot()).not.toBe(before);
    expect(before.dirty).toBe(false);
    expect(calls).toBe(1);
    unsubscribe();
    guard.hold();
    expect(calls).toBe(1);
  });
});

describe("update install bracket", () => {
  it("refuses while work is held and leaves installing false", async () => {
    const guard = createCloseGuard(async () => {});
    guard.hold();
    await expect(guard.beginInstall()).rejects.toThrow(unsavedWorkInstallError);
    expect(guard.snapshot().installing).toBe(false);
  });

  it("refuses a second install while one runs, and ends with endInstall", async () => {
    const guard = createCloseGuard(async () => {});
    await guard.beginInstall();
    expect(guard.snapshot().installing).toBe(true);
    await expect(guard.beginInstall()).rejects.toThrow(installRunningError);
    guard.endInstall();
    expect(guard.snapshot().installing).toBe(false);
  });

  it("fails when work is held while it waits for queued reports", async () => {
    const shell = scriptedShell();
    const guard = createCloseGuard(shell.sync);
    guard.retry();
    const install = guard.beginInstall();
    const outcome = install.catch((e: Error) => e.message);
    guard.hold();
    await shell.answer();
    await shell.answer();
    expect(await outcome).toBe(unsavedWorkInstallError);
    expect(guard.snapshot().installing).toBe(false);
  });

  it("fails with the report error when a queued report failed", async () => {
    const shell = scriptedShell();
    const guard = createCloseGuard(shell.sync);
    guard.retry();
    const outcome = guard.beginInstall().catch((e: Error) => e.message);
    await shell.answer(false);
    expect(await outcome).toBe(closeProtectionError);
    expect(guard.snapshot().installing).toBe(false);
  });
});
