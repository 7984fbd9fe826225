import { describe, expect, it } from "vitest";
import type { UsdEdit } from "../../../src/agent";
import { MAX_QUEUED_EDITS, queueEdit, unsavedText } from "../../../src/content3d/usd-workspace/editQueue";
import { reportLines } from "../../../src/content3d/usd-workspace/reportLines";
import {
  degreesFromQuaternion,
  quaternionFromDegrees,
  type Degrees,
} from "../../../src/content3d/usd-workspace/rotation";
import {
  assetPath,
  convertedPath,
  editLayerPath,
  hasFormatExtension,
  withExtension,
} from "../../../src/content3d/usd-workspace/workspacePaths";

const rounded = (values: number[]) => values.map((v) => Math.round(v * 1e4) / 1e4 + 0);

describe("rotations", () => {
  it("stores (0, 90, 0) as a half-turn quaternion about Y and shows it again as (0, 90, 0)", () => {
    const q = quaternionFromDegrees([0, 90, 0]);
    expect(rounded(q)).toEqual([0, 0.7071, 0, 0.7071]);
    expect(rounded(degreesFromQuaternion(q))).toEqual([0, 90, 0]);
  });

  it.each<[Degrees]>([[[10, 20, 30]], [[-45, 0, 170]], [[0, 0, 0]], [[90, -60, 0]]])(
    "reads %j back as it was written",
    (degrees) => {
      expect(rounded(degreesFromQuaternion(quaternionFromDegrees(degrees)))).toEqual(rounded(degrees));
    },
  );

  it.each<[Degrees, Degrees]>([
    [
      [30, 90, 0],
      [30, 90, 0],
    ],
    [
      [0, -90, 40],
      [-40, -90, 0],
    ],
  ])("at the Y pole %j shows as %j with Z 0", (written, shown) => {
    expect(rounded(degreesFromQuaternion(quaternionFromDegrees(written)))).toEqual(rounded(shown));
  });

  // The editor shows six decimals, so these compare at that rounding.
  const shown = (values: number[]) => values.map((v) => Math.round(v * 1e6) / 1e6 + 0);
  it.each<[string, [number, number, number, number], Degrees]>([
    [
      "read back in single precision",
      [0, Math.fround(Math.SQRT1_2), 0, Math.fround(Math.SQRT1_2)],
      [0, 90, 0],
    ],
    ["in double precision", [0, Math.SQRT1_2, 0, Math.SQRT1_2], [0, 90, 0]],
    ["twice unit length", [0, 2 * Math.SQRT1_2, 0, 2 * Math.SQRT1_2], [0, 90, 0]],
    [
      "of -90° in single precision",
      [0, -Math.fround(Math.SQRT1_2), 0, Math.fround(Math.SQRT1_2)],
      [0, -90, 0],
    ],
    ["of zero length", [0, 0, 0, 0], [0, 0, 0]],
    ["not finite", [0, Number.NaN, 0, 1], [0, 0, 0]],
  ])("shows a stored quarter turn about Y %s exactly", (_, stored, degrees) => {
    expect(shown(degreesFromQuaternion(stored))).toEqual(degrees);
  });

  it("clamps m13 slightly past 1 instead of answering NaN", () => {
    const [, y] = degreesFromQuaternion([0, 0.70711, 0, 0.70711]);
    expect(y).toBeCloseTo(90, 3);
  });
});

describe("workspace paths", () => {
  it.each<[string, string]>([
    ["scene.usda", "scene.edits.usda"],
    ["scene.edits.usda", "scene.edits.edits.usda"],
    ["a.b/scene", "a.b/scene.edits.usda"],
    ["dir/Scene.USDZ", "dir/Scene.edits.usda"],
  ])("the edit layer of %s is %s", (path, layer) => {
    expect(editLayerPath(path)).toBe(layer);
  });

  it("names export copies and assets", () => {
    expect(convertedPath("models/chair.glb")).toBe("models/chair.converted.usdc");
    expect(withExtension("x.converted.usdc", ".usdz")).toBe("x.converted.usdz");
    expect(assetPath("set/scene.usda", "/World/Chair 1")).toBe("set/Chair_1.asset.glb");
    expect(assetPath("scene.usda", "/")).toBe("selection.asset.glb");
  });

  it.each<[string, string, boolean]>([
    ["a.USDC", "usdc", true],
    ["a.usdc", "glb", false],
    ["a.glb.usda", "usda", true],
  ])("%s fits %s: %s", (path, format, fits) => {
    expect(hasFormatExtension(path, format)).toBe(fits);
  });
});

describe("the edit queue", () => {
  const edit: UsdEdit = { op: "visibility", prim: "/A", value: "invisible" };

  it("refuses the 129th edit and keeps 128", () => {
    let queue: UsdEdit[] = [];
    for (let i = 0; i < MAX_QUEUED_EDITS; i++) queue = queueEdit(queue, edit).queue;
    const refused = queueEdit(queue, edit);
    expect(refused.error).toBe("Save your changes before adding more.");
    expect(refused.queue).toHaveLength(128);
  });

  it.each([
    [1, "1 unsaved change"],
    [2, "2 unsaved changes"],
  ])("%i: %s", (count, text) => {
    expect(unsavedText(count)).toBe(text);
  });
});

describe("report lines", () => {
  const answer = {
    output: "s.converted.glb",
    outputRevision: "r",
    bytes: 3 * 1024 * 1024 + 5000,
    result: {
      warnings: ["Lights dropped"],
      unsupported: ["Skel", { prim: "/A", feature: "", why: "volume" }],
    },
  };

  it("puts the saved file first for an export and joins a record's non-empty values", () => {
    expect(reportLines("to_glb", answer)).toEqual([
      "Saved s.converted.glb (3.00 MB)",
      "Lights dropped",
      "Skel",
      "/A · volume",
    ]);
  });

  it("has no saved line for an edit", () => {
    expect(reportLines("edit", answer)[0]).toBe("Lights dropped");
  });
});
