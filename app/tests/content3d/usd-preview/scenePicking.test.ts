import { describe, expect, it } from "vitest";
import {
  BoxGeometry,
  Group,
  InstancedMesh,
  Matrix4,
  Mesh,
  MeshBasicMaterial,
  Object3D,
  PerspectiveCamera,
} from "three";
import { isPrimPathName, meshPrimPath } from "../../../src/content3d/usd-preview/meshPrimPath";
import { pickPrim } from "../../../src/content3d/usd-preview/pickPrim";
import { createOutline, primBox } from "../../../src/content3d/usd-preview/selectionOutline";

function cube(name: string, x: number): Mesh {
  const mesh = new Mesh(new BoxGeometry(1, 1, 1), new MeshBasicMaterial());
  mesh.name = name;
  mesh.position.x = x;
  return mesh;
}

function camera(): PerspectiveCamera {
  const c = new PerspectiveCamera(40, 1, 0.1, 100);
  c.position.set(0, 0, 10);
  c.lookAt(0, 0, 0);
  c.updateMatrixWorld();
  return c;
}

describe("prim paths of objects", () => {
  it.each<[string, string, boolean]>([
    ["a prim path", "/World/Cube", true],
    ["1,024 characters", `/${"a".repeat(1023)}`, true],
    ["1,025 characters", `/${"a".repeat(1024)}`, false],
    ["a control character", "/World/\u0001Cube", false],
    ["a newline", "/World\n", false],
    ["not absolute", "World/Cube", false],
    ["empty", "", false],
  ])("%s", (_case, name, accepted) => {
    expect(isPrimPathName(name)).toBe(accepted);
  });

  it("takes the nearest named object, starting with the object itself", () => {
    const group = new Group();
    group.name = "/World";
    const child = new Object3D();
    child.name = "part";
    const leaf = new Object3D();
    leaf.name = `/${"x".repeat(1024)}`;
    group.add(child);
    child.add(leaf);
    expect(meshPrimPath(leaf)).toBe("/World");
    leaf.name = "/World/Leaf";
    expect(meshPrimPath(leaf)).toBe("/World/Leaf");
    expect(meshPrimPath(new Object3D())).toBeNull();
  });
});

describe("picking", () => {
  it("answers the hit prim, null for empty space and nothing for an instanced mesh", () => {
    const root = new Group();
    root.add(cube("/World/A", 0));
    const instanced = new InstancedMesh(new BoxGeometry(1, 1, 1), new MeshBasicMaterial(), 2);
    instanced.name = "/World/Copies/One";
    instanced.setMatrixAt(0, new Matrix4().makeTranslation(3, 0, 0));
    instanced.setMatrixAt(1, new Matrix4().makeTranslation(-3, 0, 0));
    instanced.computeBoundingSphere();
    root.add(instanced);
    root.updateMatrixWorld(true);
    const c = camera();
    expect(pickPrim(root, c, 0, 0)).toBe("/World/A");
    expect(pickPrim(root, c, 0, 0.9)).toBeNull();
    const right = 3 / (10 * Math.tan((20 * Math.PI) / 180));
    expect(pickPrim(root, c, right, 0)).toBeUndefined();
  });
});

describe("the selection outline", () => {
  it("bounds the prim and everything below it, not a sibling sharing its name's start", () => {
    const root = new Group();
    root.add(cube("/World/A", 0), cube("/World/A/Child", 4), cube("/World/AB", -10));
    const box = primBox(root, "/World/A");
    expect(box.min.x).toBeCloseTo(-0.5);
    expect(box.max.x).toBeCloseTo(4.5);
  });

  it("is hidden when every mesh of the prim is hidden", () => {
    const root = new Group();
    const hidden = cube("/World/A", 0);
    hidden.visible = false;
    root.add(hidden, cube("/World/B", 3));
    const outline = createOutline(root, "/World/A");
    expect(outline.visible).toBe(false);
    expect(outline.renderOrder).toBe(1000);
    expect(createOutline(root, "/World/B").visible).toBe(true);
  });
});
