// A scrolling box of a fixed height holding rows of a fixed height, for windowed lists under jsdom
// (which lays nothing out). Undone with `vi.restoreAllMocks()` and `vi.unstubAllGlobals()`.
import { cleanup } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";

export function fixedRows({ row, box }: { row: number; box: number }): void {
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(row);
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(box);
  vi.stubGlobal(
    "ResizeObserver",
    class {
      observe() {}
      unobserve() {}
      disconnect() {}
    },
  );
}

/** `fixedRows` for every test of the file, undone and the rendering cleaned up after each. */
export function withFixedRows(size: { row: number; box: number }): void {
  beforeEach(() => fixedRows(size));
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });
}
