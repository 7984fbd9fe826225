import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { api } from "../../../src/agent";
import { downloadSceneFiles } from "../../../src/content3d/usd-preview/downloadSceneFiles";
import { PreviewDifferences } from "../../../src/content3d/usd-preview/PreviewDifferences";

afterEach(() => {
  vi.restoreAllMocks();
  cleanup();
});

describe("downloading a scene's files", () => {
  it("runs six downloads at a time and reports the share of listed bytes", async () => {
    let running = 0;
    let most = 0;
    const release: (() => void)[] = [];
    vi.spyOn(api.assets, "raw").mockImplementation(async (_id, path) => {
      running++;
      most = Math.max(most, running);
      await new Promise<void>((resolve) => release.push(resolve));
      running--;
      return new Blob([path]);
    });
    const files = Array.from({ length: 10 }, (_, i) => ({ path: `f${i}.usda`, bytes: 10 }));
    const progress: number[] = [];
    const done = downloadSceneFiles("p1", files, new AbortController().signal, (f) => progress.push(f));
    for (let finished = 0; finished < files.length; finished++) {
      await vi.waitFor(() => expect(release.length).toBeGreaterThan(0));
      release.shift()?.();
    }
    const blobs = await done;
    expect(most).toBe(6);
    expect(Object.keys(blobs)).toHaveLength(10);
    expect(progress[0]).toBe(0);
    expect(progress.at(-1)).toBe(1);
  });

  it("counts as done at once when the list has no bytes", async () => {
    vi.spyOn(api.assets, "raw").mockResolvedValue(new Blob([]));
    const progress: number[] = [];
    await downloadSceneFiles("p1", [{ path: "a.usda", bytes: 0 }], new AbortController().signal, (f) =>
      progress.push(f),
    );
    expect(progress.every((f) => f === 1)).toBe(true);
  });

  it("stops at the first failure: no further file is fetched and the downloads under way are cancelled", async () => {
    const cancelled: string[] = [];
    const raw = vi.spyOn(api.assets, "raw").mockImplementation((_id, path, signal) => {
      if (path === "f0.usda") return Promise.reject(new Error("file not found: f0.usda"));
      return new Promise<Blob>((_resolve, reject) =>
        signal?.addEventListener("abort", () => {
          cancelled.push(path);
          reject(new DOMException("aborted", "AbortError"));
        }),
      );
    });
    const files = Array.from({ length: 20 }, (_, i) => ({ path: `f${i}.usda`, bytes: 10 }));
    await expect(downloadSceneFiles("p1", files, new AbortController().signal, () => {})).rejects.toThrow(
      "file not found: f0.usda",
    );
    expect(raw).toHaveBeenCalledTimes(6);
    expect(cancelled.sort()).toEqual(["f1.usda", "f2.usda", "f3.usda", "f4.usda", "f5.usda"]);
  });

  it("fails with the first download's failure", async () => {
    vi.spyOn(api.assets, "raw").mockRejectedValue(new Error("file not found: a.usda"));
    await expect(
      downloadSceneFiles("p1", [{ path: "a.usda", bytes: 1 }], new AbortController().signal, () => {}),
    ).rejects.toThrow("file not found: a.usda");
  });
});

describe("preview differences", () => {
  it("shows the full count and how many notes are listed", () => {
    render(
      <PreviewDifferences
        report={{ warnings: ["a", "b", "c"], unsupported: [], warningCount: 40, unsupportedCount: 0 }}
      />,
    );
    expect(screen.getByText("Preview differences (40)")).toBeTruthy();
    expect(screen.getByText(/Showing 3 of 40 notes\./)).toBeTruthy();
    expect(screen.queryByText("Not fully represented")).toBeNull();
  });

  it("lists unsupported notes under their own heading and shows nothing for an empty report", () => {
    const { container, rerender } = render(
      <PreviewDifferences
        report={{ warnings: [], unsupported: ["skel"], warningCount: 0, unsupportedCount: 1 }}
      />,
    );
    expect(screen.getByText("Not fully represented")).toBeTruthy();
    expect(screen.queryByText(/Showing/)).toBeNull();
    rerender(
      <PreviewDifferences report={{ warnings: [], unsupported: [], warningCount: 0, unsupportedCount: 0 }} />,
    );
    expect(container.textContent).toBe("");
  });
});
