import {
  AnimationClip,
  BufferAttribute,
  BufferGeometry,
  DataTexture,
  Group,
  InstancedMesh,
  Mesh,
  MeshStandardMaterial,
  NumberKeyframeTrack,
  Points,
  PointsMaterial,
} from "three";
import { describe, expect, it } from "vitest";
import {
  clipInfos,
  collectMorphs,
  hasBadDuration,
  texturesOverBudget,
  triangleCount,
} from "../../../src/content3d/audition/modelFacts";
import {
  modelResourceResolver,
  missingResourceText,
} from "../../../src/content3d/audition/modelResourceResolver";

const geometry = (vertices: number, indices?: number) => {
  const g = new BufferGeometry();
  g.setAttribute("position", new BufferAttribute(new Float32Array(vertices * 3), 3));
  if (indices !== undefined) g.setIndex(new BufferAttribute(new Uint16Array(indices), 1));
  return g;
};

function morphMesh(name: string, count: number) {
  const mesh = new Mesh(geometry(3));
  mesh.name = name;
  mesh.morphTargetInfluences = new Array<number>(count).fill(0);
  mesh.morphTargetDictionary = Object.fromEntries(Array.from({ length: count }, (_, i) => [`m${i}`, i]));
  return mesh;
}

function texturedPoints(...sizes: [number, number][]) {
  const root = new Group();
  for (const [width, height] of sizes) {
    const material = new MeshStandardMaterial({ map: new DataTexture(null, width, height) });
    root.add(new Mesh(geometry(3), material));
  }
  return root;
}

describe("model facts", () => {
  it("counts triangles by index, by vertices without one, and per instance", () => {
    const root = new Group();
    root.add(new Mesh(geometry(4, 7)), new Mesh(geometry(8)), new InstancedMesh(geometry(3), undefined, 5));
    root.add(new Points(geometry(30), new PointsMaterial()));
    expect(triangleCount(root)).toBe(2 + 2 + 5);
  });

  it("lists the first 256 of 300 morph targets over all meshes, in scene order", () => {
    const root = new Group();
    const unnamed = morphMesh("", 200);
    root.add(unnamed, morphMesh("Face", 100));
    const { morphs, truncated } = collectMorphs(root);
    expect(morphs).toHaveLength(256);
    expect(truncated).toBe(true);
    expect(morphs[0]).toMatchObject({ name: "m0", mesh: "Mesh" });
    expect(morphs[255]).toMatchObject({ name: "m55", mesh: "Face" });
    expect(collectMorphs(morphMesh("x", 256)).truncated).toBe(false);
  });

  it("names unnamed clips from 1 and finds bad durations", () => {
    const clips = [new AnimationClip("Walk", 1.5, []), new AnimationClip("", 0, [])];
    expect(clipInfos(clips)).toEqual([
      { name: "Walk", duration: 1.5 },
      { name: "Clip 2", duration: 0 },
    ]);
    expect(hasBadDuration(clips)).toBe(false);
    for (const duration of [-1, Number.NaN, Infinity]) {
      const clip = new AnimationClip("", 1, []);
      clip.duration = duration;
      expect(hasBadDuration([clip]), String(duration)).toBe(true);
    }
  });

  it.each<[string, number[][], boolean]>([
    ["keys from 0", [[0, 0.5, 1.5]], false],
    ["a single key at 0", [[0]], false],
    ["keys before 0 only", [[-2, -1]], true],
    [
      "one track starting before 0",
      [
        [0, 1],
        [-0.5, 1],
      ],
      true,
    ],
    ["a key that is not a number", [[0, Number.NaN]], true],
  ])("a clip as the loader builds it, %s: bad duration %s", (_, tracks, bad) => {
    const clip = new AnimationClip(
      "Mover",
      undefined,
      tracks.map(
        (times, i) =>
          new NumberKeyframeTrack(
            `node${i}.morphTargetInfluences[0]`,
            times,
            times.map(() => 0),
          ),
      ),
    );
    expect(hasBadDuration([clip])).toBe(bad);
  });

  it.each<[string, [number, number][], boolean]>([
    ["8192 × 16", [[8192, 16]], false],
    ["8193 × 16", [[8193, 16]], true],
    ["four 4000 × 4000", Array.from({ length: 4 }, () => [4000, 4000] as [number, number]), false],
    ["five 4000 × 4000", Array.from({ length: 5 }, () => [4000, 4000] as [number, number]), true],
  ])("textures of %s over budget: %s", (_, sizes, over) => {
    expect(texturesOverBudget(texturedPoints(...sizes))).toBe(over);
  });

  it("counts a texture shared by many meshes once", () => {
    const map = new DataTexture(null, 8000, 8000);
    const root = new Group();
    for (let i = 0; i < 3; i += 1) root.add(new Mesh(geometry(3), new MeshStandardMaterial({ map })));
    expect(texturesOverBudget(root)).toBe(false);
  });
});

describe("modelResourceResolver", () => {
  const resolve = modelResourceResolver(new Map([["tex ture.png", "blob:page/1"]]));
  it.each<[string, string]>([
    ["tex ture.png", "blob:page/1"],
    ["tex%20ture.png", "blob:page/1"],
    ["blob:page/1", "blob:page/1"],
    ["blob:other/2", "blob:other/2"],
    ["data:application/octet-stream;base64,AA==", "data:application/octet-stream;base64,AA=="],
  ])("%s → %s", (url, expected) => {
    expect(resolve(url)).toBe(expected);
  });

  it.each(["missing.bin", "https://example.com/t.png", "%E0%A4%A", "../secret.png"])(
    "%s is missing",
    (url) => {
      expect(() => resolve(url)).toThrow(missingResourceText);
    },
  );
});
