import { describe, expect, it, vi } from "vitest";
import type { TakeSnapshot } from "../../../src/agent/motion";
import { saveBeforeExport } from "../../../src/motion/editor/saveBeforeExport";

function run(dirty: boolean, revision: number | undefined, saved: TakeSnapshot, blocked = false) {
  const save = vi.fn(async () => saved);
  const exportArtifact = vi.fn(async (at: string | number) => `exported at ${at}`);
  return {
    result: saveBeforeExport({ dirty, revision, blocked, save, exportArtifact }),
    save,
    exportArtifact,
  };
}

describe("saveBeforeExport", () => {
  it.each([
    ["a clean saved take exports its revision without saving", false, 4, 0, "exported at 4"],
    ["a dirty take is saved first", true, 4, 1, "exported at 9"],
    ["a take never saved is saved first", false, undefined, 1, "exported at 9"],
  ])("%s", async (_name, dirty, revision, saves, answer) => {
    const { result, save } = run(dirty, revision, { revision: 9, appliedRevision: 9 });
    await expect(result).resolves.toBe(answer);
    expect(save).toHaveBeenCalledTimes(saves);
  });

  it.each([
    ["another editor saved right after", { revision: 9, appliedRevision: 8 }],
    ["the answer has no revision", { appliedRevision: 8 }],
  ])("stops when %s", async (_name, saved) => {
    const { result, exportArtifact } = run(true, 4, saved);
    await expect(result).rejects.toThrow(
      "The take changed after saving. Load the latest version before exporting.",
    );
    expect(exportArtifact).not.toHaveBeenCalled();
  });

  it("refuses while another operation runs, without saving", async () => {
    const { result, save } = run(true, 4, { revision: 9, appliedRevision: 9 }, true);
    await expect(result).rejects.toThrow(
      "Resolve the current animation operation or load the latest take before exporting.",
    );
    expect(save).not.toHaveBeenCalled();
  });
});
