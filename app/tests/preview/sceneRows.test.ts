import { describe, expect, it } from "vitest";
import { outside } from "../../src/agent/outside";
import {
  buildSceneRows,
  changedSceneNodes,
  readSceneNode,
  type SceneNode,
} from "../../src/preview/sceneRows";

function node(id: string, parent: string | null, extra: Partial<SceneNode> = {}): SceneNode {
  return { id, parent, type: "Mesh", visible: true, ...extra };
}

const none = { collapsed: new Set<string>(), filter: "", showRig: false };

/** Rows as "  id" lines: two blanks per depth, "+" when it has children, "-" when collapsed. */
function outline(nodes: SceneNode[], options: Partial<typeof none> = {}): string[] {
  return buildSceneRows(nodes, { ...none, ...options }).map(
    (row) => `${"  ".repeat(row.depth)}${row.node.id}${row.hasChildren ? (row.expanded ? "+" : "-") : ""}`,
  );
}

const scene = [
  node("root", null, { type: "Scene" }),
  node("stage", "root", { type: "Group", name: "Stage" }),
  node("cube", "stage", { name: "Cube", source: "src/Cube.jsx:3:5-3:40" }),
  node("ball", "stage", { name: "Ball", source: "App.jsx:9:7-12:14" }),
  node("light", "root", { type: "DirectionalLight" }),
];

describe("buildSceneRows", () => {
  it.each<[string, SceneNode[], Partial<typeof none>, string[]]>([
    [
      "everything expanded in list order",
      scene,
      {},
      ["root+", "  stage+", "    cube", "    ball", "  light"],
    ],
    [
      "a collapsed node hides its children",
      scene,
      { collapsed: new Set(["stage"]) },
      ["root+", "  stage-", "  light"],
    ],
    [
      "a deep match shows its ancestors expanded, even collapsed ones",
      scene,
      { filter: "  BALL ", collapsed: new Set(["root", "stage"]) },
      ["root+", "  stage+", "    ball"],
    ],
    [
      "a filter matching only the source finds what the file wrote",
      scene,
      { filter: "cube.jsx" },
      ["root+", "  stage+", "    cube"],
    ],
    ["a filter matching nothing", scene, { filter: "lamp" }, []],
    ["a type matches", scene, { filter: "directional" }, ["root+", "  light"]],
    [
      "a parent that is not in the list makes a root",
      [node("a", "missing"), node("b", "a")],
      {},
      ["a+", "  b"],
    ],
    [
      "a hidden rig parent makes a root; the rig shows when asked",
      [node("rig", null, { rig: true }), node("hand", "rig", { rig: true }), node("pointer", "rig")],
      {},
      ["pointer"],
    ],
    [
      "the rig on",
      [node("rig", null, { rig: true }), node("hand", "rig", { rig: true }), node("pointer", "rig")],
      { showRig: true },
      ["rig+", "  hand", "  pointer"],
    ],
    ["a parent cycle without a root shows nothing and ends", [node("a", "b"), node("b", "a")], {}, []],
    [
      "a cycle below a root ends at the id already on the path",
      [node("r", null), node("a", "r"), node("b", "a"), node("a", "b")],
      {},
      ["r+", "  a+", "    b"],
    ],
    ["a node that is its own parent", [node("self", "self"), node("r", null)], {}, ["r"]],
    [
      "repeated ids: each node once",
      [node("x", null), node("x", null), node("c", "x")],
      {},
      ["x+", "  c", "x"],
    ],
    [
      "__proto__ and toString are ids like any other",
      [node("__proto__", null), node("toString", "__proto__"), node("constructor", "toString")],
      { collapsed: new Set(["toString"]) },
      ["__proto__+", "  toString-"],
    ],
    [
      "a filter over a cycle ends",
      [node("r", null), node("a", "b", { name: "hit" }), node("b", "a")],
      { filter: "hit" },
      [],
    ],
  ])("%s", (_case, nodes, options, expected) => {
    expect(outline(nodes, options)).toEqual(expected);
  });

  it("walks a very deep chain without exhausting the stack", () => {
    const chain = Array.from({ length: 20_000 }, (_, i) => node(`n${i}`, i === 0 ? null : `n${i - 1}`));
    const rows = buildSceneRows(chain, none);
    expect(rows).toHaveLength(20_000);
    expect(rows.at(-1)!.depth).toBe(19_999);
  });
});

describe("readSceneNode", () => {
  it.each<[string, unknown, SceneNode | undefined]>([
    [
      "a full node",
      { id: "a", parent: "p", type: "Mesh", name: "A", source: "App.jsx:1:1-1:2", visible: false, rig: true },
      { id: "a", parent: "p", type: "Mesh", name: "A", source: "App.jsx:1:1-1:2", visible: false, rig: true },
    ],
    ["no text id: dropped", { id: 7, type: "Mesh" }, undefined],
    ["not a record", "a", undefined],
    [
      "parent not a text: a root",
      { id: "a", parent: 3, type: "Mesh", visible: true },
      { id: "a", parent: null, type: "Mesh", visible: true },
    ],
    [
      "wrong types count as absent",
      { id: "a", type: {}, name: 1, source: [], visible: "no", rig: "yes" },
      { id: "a", parent: null, type: "", visible: true },
    ],
    ["inherited members are not read", Object.create({ id: "a" }), undefined],
  ])("%s", (_case, raw, expected) => {
    expect(readSceneNode(raw)).toEqual(expected);
  });
});

describe("changedSceneNodes", () => {
  const shown = [node("a", null, { name: "A" }), node("b", "a")];
  const answer = (nodes: unknown) => outside({ type: "quillmoor-xr", op: "tree", nodes });

  it.each<[string, unknown, boolean]>([
    ["the same nodes in new records", structuredClone(shown), false],
    ["a member the panel does not read", shown.map((item) => ({ ...item, extra: 1 })), false],
    ["an unreadable entry among them", [...shown, 7], false],
    ["a renamed node", [node("a", null, { name: "B" }), node("b", "a")], true],
    ["a hidden node", [node("a", null, { name: "A" }), node("b", "a", { visible: false })], true],
    ["a node moved to another parent", [node("a", null, { name: "A" }), node("b", null)], true],
    ["one node fewer", shown.slice(0, 1), true],
    ["the same nodes in another order", [shown[1], shown[0]], true],
    ["no list", undefined, true],
  ])("%s: changed %s", (_case, nodes, changed) => {
    expect(changedSceneNodes(answer(nodes), shown) !== null).toBe(changed);
  });

  it("reads the nodes when nothing is shown yet", () => {
    expect(changedSceneNodes(answer(shown), null)).toEqual(shown);
    expect(changedSceneNodes(answer("no"), null)).toEqual([]);
  });
});
