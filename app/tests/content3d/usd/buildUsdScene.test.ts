// @vitest-environment node
// The scene builder without a renderer: what it makes of hand-written records.
import {
  InstancedMesh,
  Mesh,
  MeshStandardMaterial,
  SRGBColorSpace,
  NoColorSpace,
  MirroredRepeatWrapping,
  ClampToEdgeWrapping,
  RepeatWrapping,
} from "three";
import { describe, expect, it } from "vitest";
import { buildUsdScene } from "../../../src/content3d/usd/buildUsdScene";
import type {
  UsdGeometryArrays,
  UsdGeometryRead,
  UsdInstance,
  UsdMaterial,
  UsdSceneMeta,
  UsdTextureMap,
} from "../../../src/content3d/usd/types";

const identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
const at = (x: number) => [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1];

const material = (path: string, extra: Partial<UsdMaterial> = {}): UsdMaterial => ({
  path,
  kind: "preview",
  color: [0.5, 0.25, 0.125],
  emissive: [0, 0, 0],
  roughness: 0.4,
  metallic: 0.1,
  opacity: 1,
  opacityThreshold: 0,
  maps: {},
  ...extra,
});

const instance = (
  path: string,
  geometry: number,
  x: number,
  extra: Partial<UsdInstance> = {},
): UsdInstance => ({
  path,
  geometry,
  matrix: at(x),
  material: 0,
  subsets: {},
  doubleSided: false,
  ...extra,
});

const meta = (extra: Partial<UsdSceneMeta>): UsdSceneMeta => ({
  upAxis: "Y",
  metersPerUnit: 1,
  bounds: [0, 0, 0, 1, 1, 0],
  warnings: [],
  geometryCount: 1,
  instances: [],
  materials: [material("/Looks/Grey")],
  ...extra,
});

/** Two triangles, one per group when asked. */
function quad(groups: UsdGeometryRead["groups"] = [[0, 6]]): [UsdGeometryRead, UsdGeometryArrays] {
  return [
    { vertices: 4, maxIndex: 3, hasColors: false, uvSets: ["st"], groups, bounds: [0, 0, 0, 1, 1, 0] },
    {
      positions: new Float32Array([0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0]),
      normals: new Float32Array(12),
      uvs: [new Float32Array(8)],
      colors: null,
      indices: new Uint16Array([0, 1, 2, 0, 2, 3]),
    },
  ];
}

const map = (path: string, extra: Partial<UsdTextureMap> = {}): UsdTextureMap => ({
  path,
  channel: "rgb",
  scale: [1, 1, 1, 1],
  bias: [0, 0, 0, 0],
  colorSpace: "auto",
  uvScale: [1, 1],
  uvTranslation: [0, 0],
  uvRotation: 0,
  ...extra,
});

function fakeBitmap() {
  const bitmap = { width: 4, height: 4, closed: false, close: () => void (bitmap.closed = true) };
  return bitmap as unknown as ImageBitmap;
}

describe("buildUsdScene", () => {
  it.each([
    [5, ["InstancedMesh"]],
    [4, ["Mesh", "Mesh", "Mesh", "Mesh"]],
  ])("%i placements of one geometry with one material", (count, kinds) => {
    const instances = Array.from({ length: count }, (_, i) => instance(`/P${i}`, 0, i));
    const scene = buildUsdScene(meta({ instances }));
    scene.addGeometry(0, ...quad());
    expect(scene.root.children.map((c) => (c instanceof InstancedMesh ? "InstancedMesh" : c.type))).toEqual(
      kinds,
    );
    expect(scene.info).toMatchObject({ meshes: count, geometries: 1, triangles: 2 * count });
    const first = scene.root.children[0];
    if (first instanceof InstancedMesh) {
      expect(first.name).toBe("/P0");
      expect(first.boundingBox?.max.x).toBe(5);
    } else {
      expect(first.name).toBe("/P0");
      expect(first.matrixAutoUpdate).toBe(false);
      expect(scene.root.children[3].matrix.elements[12]).toBe(3);
    }
  });

  it("two bound subsets draw as two groups; an instance lacking a subset name uses its own material", () => {
    const materials = [material("/Looks/Base"), material("/Looks/Red"), material("/Looks/Blue")];
    const scene = buildUsdScene(
      meta({
        materials,
        instances: [
          instance("/A", 0, 0, { subsets: { red: 1, blue: 2 } }),
          instance("/B", 0, 2, { subsets: { red: 1 } }),
        ],
      }),
    );
    scene.addGeometry(
      0,
      ...quad([
        [0, 3, "red"],
        [3, 3, "blue"],
      ]),
    );
    const [a, b] = scene.root.children as Mesh[];
    expect(a.geometry.groups.map((g) => [g.start, g.count, g.materialIndex])).toEqual([
      [0, 3, 0],
      [3, 3, 1],
    ]);
    expect((a.material as MeshStandardMaterial[]).map((m) => m.name)).toEqual(["/Looks/Red", "/Looks/Blue"]);
    expect((b.material as MeshStandardMaterial[]).map((m) => m.name)).toEqual(["/Looks/Red", "/Looks/Base"]);
  });

  it("turns a Z-up scene upright at a hundredth of its unit", () => {
    const scene = buildUsdScene(meta({ upAxis: "Z", metersPerUnit: 0.01 }));
    expect(scene.root.name).toBe("usd");
    expect(scene.root.rotation.x).toBeCloseTo(-Math.PI / 2);
    expect(scene.root.scale.toArray()).toEqual([0.01, 0.01, 0.01]);
    expect(buildUsdScene(meta({ metersPerUnit: 0 })).root.scale.x).toBe(1);
  });

  it('applies every map\'s fallback value in textures mode "none"', () => {
    const maps = {
      diffuseColor: map("a.png", { value: [1, 0, 0] }),
      roughness: map("r.png", { value: [0.9] }),
      metallic: map("m.png", { value: [0.7] }),
      emissiveColor: map("e.png", { value: [0, 1, 0] }),
      opacity: map("o.png", { value: [0.5] }),
      normal: map("n.png"),
    };
    const built = buildUsdScene(
      meta({ materials: [material("/M", { maps })], instances: [instance("/P", 0, 0)] }),
      "none",
    );
    built.addGeometry(0, ...quad());
    const m = (built.root.children[0] as Mesh).material as MeshStandardMaterial;
    expect(m.color.toArray()).toEqual([1, 0, 0]);
    expect(m.emissive.toArray()).toEqual([0, 1, 0]);
    expect([m.roughness, m.metalness, m.opacity, m.transparent, m.depthWrite]).toEqual([
      0.9,
      0.7,
      0.5,
      true,
      false,
    ]);
    expect(m.normalMap).toBeNull();
  });

  it.each([
    ["with a value", [0.2, 0.4, 0.6], [0.2, 0.4, 0.6]],
    ["without one", undefined, [0.18, 0.18, 0.18]],
  ])("a failed diffuse texture leaves the colour at its value %s", (_, value, colour) => {
    const maps = { diffuseColor: map("a.png", value ? { value } : {}) };
    const scene = buildUsdScene(
      meta({ materials: [material("/M", { maps })], instances: [instance("/P", 0, 0)] }),
    );
    scene.addGeometry(0, ...quad());
    scene.textureFailed("a.png");
    const m = (scene.root.children[0] as Mesh).material as MeshStandardMaterial;
    m.color.toArray().forEach((c, i) => expect(c).toBeCloseTo(colour[i], 6));
  });

  // three.js draws with the channels uv to uv3; a program naming another would not compile.
  it.each([
    ["the fourth set", "s3", 3],
    ["a fifth set", "s4", 0],
    ["a set the mesh lacks", "gone", 0],
  ])("a texture reading %s (%s) takes UV channel %i", (_, uvSet, channel) => {
    const maps = { diffuseColor: map("a.png", { uvSet }) };
    const scene = buildUsdScene(
      meta({ materials: [material("/M", { maps })], instances: [instance("/P", 0, 0)] }),
    );
    const [read, arrays] = quad();
    const uvSets = ["s0", "s1", "s2", "s3", "s4"];
    scene.addGeometry(0, { ...read, uvSets }, { ...arrays, uvs: uvSets.map(() => new Float32Array(8)) });
    scene.applyTexture("a.png", fakeBitmap(), true);
    const m = (scene.root.children[0] as Mesh).material as MeshStandardMaterial;
    expect(m.map?.channel).toBe(channel);
  });

  it("applies a texture to material and variant, on the variant's UV channel, with wrap, transform and colour space", () => {
    const maps = {
      diffuseColor: map("a.png", {
        uvSet: "st1",
        wrapS: "mirror",
        wrapT: "black",
        uvScale: [2, null],
        uvTranslation: [null, 0.5],
        uvRotation: null,
      }),
      roughness: map("r.png", { channel: "g", colorSpace: "raw" }),
    };
    const materials = [material("/M", { maps })];
    const scene = buildUsdScene(
      meta({ materials, instances: [instance("/P", 0, 0, { doubleSided: true })] }),
    );
    const [read, arrays] = quad();
    scene.addGeometry(
      0,
      { ...read, uvSets: ["st", "st1"] },
      { ...arrays, uvs: [new Float32Array(8), new Float32Array(8)] },
    );
    const bitmap = fakeBitmap();
    scene.applyTexture("a.png", bitmap, true);
    scene.applyTexture("r.png", fakeBitmap(), true);
    const mesh = scene.root.children[0] as Mesh;
    const m = mesh.material as MeshStandardMaterial;
    expect(mesh.geometry.getAttribute("uv1")).toBeDefined();
    expect(m.side).toBe(2);
    expect(m.map?.channel).toBe(1);
    expect([m.map?.wrapS, m.map?.wrapT]).toEqual([MirroredRepeatWrapping, ClampToEdgeWrapping]);
    expect(m.map?.colorSpace).toBe(SRGBColorSpace);
    expect(m.map?.matrixAutoUpdate).toBe(false);
    expect(m.map?.matrix.elements).toEqual([2, 0, 0, -0, 1, 0, 0, 0.5, 1]);
    expect(m.color.toArray().map((c) => +c.toFixed(6))).toEqual([0.5, 0.25, 0.125]);
    expect([m.roughnessMap?.colorSpace, m.roughnessMap?.wrapS, m.roughness]).toEqual([
      NoColorSpace,
      RepeatWrapping,
      1,
    ]);
    expect(JSON.parse(m.customProgramCacheKey())).toEqual({
      diffuseColor: { channel: "rgb", scale: [1, 1, 1, 1], bias: [0, 0, 0, 0] },
      roughness: { channel: "g", scale: [1, 1, 1, 1], bias: [0, 0, 0, 0] },
    });
    scene.dispose();
    expect((bitmap as unknown as { closed: boolean }).closed).toBe(true);
  });

  it("a material's program key is the same whatever order its textures arrive in", () => {
    const maps = { diffuseColor: map("a.png"), roughness: map("r.png", { channel: "g" }) };
    const keyAfter = (order: string[]) => {
      const scene = buildUsdScene(
        meta({ materials: [material("/M", { maps })], instances: [instance("/P", 0, 0)] }),
      );
      const [read, arrays] = quad();
      scene.addGeometry(0, read, arrays);
      for (const name of order) scene.applyTexture(name, fakeBitmap(), true);
      const key = ((scene.root.children[0] as Mesh).material as MeshStandardMaterial).customProgramCacheKey();
      scene.dispose();
      return key;
    };
    // Two keys for one shader would compile and keep the same program twice.
    expect(keyAfter(["r.png", "a.png"])).toBe(keyAfter(["a.png", "r.png"]));
  });

  it("vertex colours switch on with a colour primvar and turn the colour white", () => {
    const scene = buildUsdScene(
      meta({
        materials: [material("/Fallback", { colorPrimvar: "displayColor" })],
        instances: [instance("/P", 0, 0)],
      }),
    );
    const [read, arrays] = quad();
    scene.addGeometry(0, { ...read, hasColors: true }, { ...arrays, colors: new Float32Array(12) });
    const m = (scene.root.children[0] as Mesh).material as MeshStandardMaterial;
    expect([m.vertexColors, m.color.getHex()]).toEqual([true, 0xffffff]);
  });

  it("an instance whose matrix holds a null is not placed", () => {
    const scene = buildUsdScene(
      meta({
        instances: [instance("/P", 0, 0, { matrix: [...identity.slice(0, 15), null as unknown as number] })],
      }),
    );
    scene.addGeometry(0, ...quad());
    expect(scene.root.children).toEqual([]);
  });
});
