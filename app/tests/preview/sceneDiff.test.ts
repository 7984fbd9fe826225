import { describe, expect, it } from "vitest";
import { compareScenes, describeSceneDiff } from "../../src/preview/sceneDiff";

const cube = { type: "mesh", name: "Cube", position: [0, 1, 0], color: "#f00" };

describe("compareScenes", () => {
  it.each([
    ["the same scene", [cube], [cube], { pass: true }],
    [
      "a move of exactly the tolerance is none",
      [cube],
      [{ ...cube, position: [0.05, 1, 0] }],
      { pass: true },
    ],
    [
      "a move the float sum puts a hair past the tolerance is none",
      [{ ...cube, position: [1.2, 1, 0] }],
      [{ ...cube, position: [1.25, 1, 0] }],
      { pass: true },
    ],
    [
      "0.0501 m is a move, numbers in their shortest forms",
      [cube],
      [{ ...cube, position: [0.0501, 1, 0] }],
      { moved: ["mesh#Cube 0,1,0 → 0.0501,1,0"] },
    ],
    ["a missing position moves nothing", [cube], [{ ...cube, position: undefined }], { pass: true }],
    [
      "a missing colour reads —",
      [cube],
      [{ ...cube, color: undefined }],
      { recolored: ["mesh#Cube #f00 → —"] },
    ],
    [
      "invisible objects are neither missing nor extra",
      [cube, { type: "mesh", name: "Ghost", visible: false }],
      [cube, { type: "light", visible: false }],
      { pass: true },
    ],
    [
      "unnamed objects are keyed by their index among the shown ones",
      [{ type: "mesh", name: "" }, { type: "mesh" }],
      [{ type: "mesh", visible: false }, { type: "mesh" }, { type: "mesh" }],
      { pass: true },
    ],
    [
      "hiding an earlier object shifts the later keys",
      [{ type: "mesh" }, { type: "mesh" }, { type: "mesh" }],
      [{ type: "mesh", visible: false }, { type: "mesh" }, { type: "mesh" }],
      { missing: ["mesh@2"] },
    ],
    [
      "the later of two objects with one key is compared",
      [cube, { ...cube, color: "#00f" }],
      [{ ...cube, color: "#00f" }],
      { pass: true },
    ],
    [
      "lists of the same keys in the same order, one key twice: the later objects are compared",
      [cube, { ...cube, color: "#00f" }],
      [
        { ...cube, color: "#0f0" },
        { ...cube, color: "#00f" },
      ],
      { pass: true },
    ],
    [
      "lists of the same keys in the same order: each object is compared with its own",
      [{ type: "mesh", color: "#f00" }, { ...cube, position: [0, 2, 0] }, { type: "mesh" }],
      [{ type: "mesh", color: "#f00" }, cube, { type: "mesh", color: "#00f" }],
      { moved: ["mesh#Cube 0,2,0 → 0,1,0"], recolored: ["mesh@2 — → #00f"] },
    ],
    [
      "missing in golden order, extra in replayed order",
      [
        { type: "a", name: "1" },
        { type: "b", name: "2" },
        { type: "c", name: "3" },
      ],
      [
        { type: "z", name: "9" },
        { type: "b", name: "2" },
        { type: "y", name: "8" },
      ],
      { missing: ["a#1", "c#3"], extra: ["z#9", "y#8"] },
    ],
    [
      "keys are compared as texts: a type holding # or @ can meet a named object's key",
      [{ type: "a" }, { type: "a#b" }, { ...cube, position: [0, 2, 0] }],
      [{ type: "a" }, { type: "a", name: "b@1" }, cube],
      { moved: ["mesh#Cube 0,2,0 → 0,1,0"] },
    ],
    [
      "two objects whose keys read the same count once, the later compared",
      [
        { type: "x#y", name: "z", color: "#f00" },
        { type: "x", name: "y#z", color: "#00f" },
      ],
      [{ type: "x#y", name: "z", color: "#0f0" }, { type: "q" }],
      { recolored: ["x#y#z #00f → #0f0"], extra: ["q@1"] },
    ],
    [
      "odd entries count as unnamed objects or nothing",
      [null, "x", [1], { type: 3 }],
      [{ type: "" }],
      { pass: true },
    ],
  ])("%s", (_label, golden, now, expected) => {
    const result = compareScenes(golden, now);
    const lists = { missing: [], extra: [], moved: [], recolored: [] };
    const pass = !(
      "missing" in expected ||
      "extra" in expected ||
      "moved" in expected ||
      "recolored" in expected
    );
    expect(result).toEqual({ ...lists, pass, ...expected });
  });

  it("takes another tolerance", () => {
    expect(compareScenes([cube], [{ ...cube, position: [0.2, 1, 0] }], 0.5).pass).toBe(true);
  });
});

describe("describeSceneDiff", () => {
  const none = { missing: [], extra: [], moved: [], recolored: [] };
  it.each([
    [{ ...none, pass: true }, "scene matches"],
    [{ ...none, pass: false, moved: ["mesh#Cube 0,1,0 → 1,1,0"] }, "moved mesh#Cube 0,1,0 → 1,1,0"],
    [
      {
        pass: false,
        missing: ["a#1", "b@0"],
        extra: ["c#2"],
        moved: ["m 0,0,0 → 1,0,0", "n 0,0,0 → 0,1,0"],
        recolored: ["r red → —", "s — → blue"],
      },
      "missing a#1, b@0 · extra c#2 · moved m 0,0,0 → 1,0,0; n 0,0,0 → 0,1,0 · recoloured r red → —; s — → blue",
    ],
  ])("%#", (result, text) => {
    expect(describeSceneDiff(result)).toBe(text);
  });
});
