import { Group, Mesh, Object3D } from "three";
import { describe, expect, it } from "vitest";
import { indexByPrimPath, objectsForPath } from "../../../src/content3d/audition/primPicker";
import { primPathOf } from "../../../src/content3d/audition/primPath";

const tagged = (record: Record<string, unknown>, object: Object3D = new Object3D()) => {
  object.userData.quillmoor = record;
  return object;
};

describe("primPathOf", () => {
  it.each<[string, Record<string, unknown>, string | null]>([
    ["a prim path", { usdPrimPath: "/World/Chair" }, "/World/Chair"],
    [
      "the instancer before the prim",
      { usdPointInstancer: "/World/Trees", usdPrimPath: "/World/Trees/Proto" },
      "/World/Trees",
    ],
    ["the skeleton last", { usdSkeleton: "/Rig/Skel" }, "/Rig/Skel"],
    ["1,024 characters", { usdPrimPath: "/" + "a".repeat(1023) }, "/" + "a".repeat(1023)],
    ["1,025 characters", { usdPrimPath: "/" + "a".repeat(1024) }, null],
    ["a relative path", { usdPrimPath: "World/Chair" }, null],
    ["a line break", { usdPrimPath: "/World\n/Chair" }, null],
    ["a DEL character", { usdPrimPath: "/World\u007f" }, null],
    ["a C1 control", { usdPrimPath: "/World\u0085" }, null],
    ["a number", { usdPrimPath: 42 }, null],
  ])("%s", (_, record, expected) => {
    expect(primPathOf(tagged(record))).toBe(expected);
  });

  it("walks up to the nearest parent that records one", () => {
    const root = tagged({ usdPrimPath: "/World" });
    const middle = tagged({ usdPrimPath: "/World/Table" });
    const leaf = new Mesh();
    root.add(middle);
    middle.add(leaf);
    expect(primPathOf(leaf)).toBe("/World/Table");
    expect(primPathOf(new Object3D())).toBeNull();
  });
});

describe("selection by prim path", () => {
  function scene() {
    const root = new Group();
    const table = tagged({ usdPrimPath: "/World/Table" }, new Group());
    const top = tagged({ usdPrimPath: "/World/Table" }, new Mesh());
    const legA = tagged({ usdPrimPath: "/World/Table/LegA" }, new Mesh());
    const legB = tagged({ usdPrimPath: "/World/Table/LegB" }, new Mesh());
    const tableware = tagged({ usdPrimPath: "/World/Tableware" }, new Mesh());
    table.add(top, legA);
    root.add(table, legB, tableware);
    return { root, table, legA, legB };
  }

  it("maps a path to its top objects only", () => {
    const { root, table } = scene();
    expect(indexByPrimPath(root).get("/World/Table")).toEqual([table]);
  });

  it.each<[string, (s: ReturnType<typeof scene>) => Object3D[]]>([
    ["/World/Table", (s) => [s.table]],
    ["/World/Table/LegA", (s) => [s.legA]],
    ["/World/Table/LegB", (s) => [s.legB]],
    ["/World/Nothing", () => []],
  ])("selecting %s", (path, expected) => {
    const s = scene();
    expect(objectsForPath(indexByPrimPath(s.root), path)).toEqual(expected(s));
  });

  it("a path only its children carry selects all of them, not a sibling sharing the prefix", () => {
    const root = new Group();
    const a = tagged({ usdPrimPath: "/World/Legs/A" }, new Mesh());
    const b = tagged({ usdPrimPath: "/World/Legs/B" }, new Mesh());
    const other = tagged({ usdPrimPath: "/World/LegsExtra" }, new Mesh());
    root.add(a, b, other);
    expect(objectsForPath(indexByPrimPath(root), "/World/Legs")).toEqual([a, b]);
  });
});
