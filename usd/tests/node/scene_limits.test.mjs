// Limits, call order and packaged files of the scene, in the WebAssembly build the page runs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { api, composeScene } from "./scene_support.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const fixtures = path.resolve(here, "../fixtures");
const text = (s) => new TextEncoder().encode(`#usda 1.0\n${s}`);
const triangle = (
  points = "(0, 0, 0), (1, 0, 0), (0, 1, 0)",
  indices = "0, 1, 2",
) =>
  `int[] faceVertexCounts = [3]\n int[] faceVertexIndices = [${indices}]\n point3f[] points = [${points}]\n`;

test("prims nest at most 256 levels deep, one level past it included", async () => {
  const nested = (depth) =>
    text(
      'def Xform "P" {\n'.repeat(depth - 1) +
        `def Mesh "P" {\n${triangle()}}` +
        "}".repeat(depth - 1),
    );
  const { scene } = await composeScene("ok.usda", {
    files: { "ok.usda": nested(256) },
  });
  assert.equal(JSON.parse(scene.meta()).instances[0].path, "/P".repeat(256));
  scene.free();
  await assert.rejects(
    composeScene("deep.usda", { files: { "deep.usda": nested(257) } }),
    {
      message: "resource limit exceeded: prims nest more than 256 levels deep",
    },
  );
  assert.equal(api.lastPanic(), undefined);
});

test("a reference chain 10,000 layers long composes without exhausting the stack", async () => {
  const files = {
    "0.usda": text('def "Start" (references = @1.usda@</P>) {}'),
  };
  for (let i = 1; i < 10000; i++)
    files[`${i}.usda`] = text(`def "P" (references = @${i + 1}.usda@</P>) {}`);
  files["10000.usda"] = text(`def Mesh "P" {\n${triangle()}}`);
  const { scene } = await composeScene("0.usda", { files });
  const meta = JSON.parse(scene.meta());
  assert.deepEqual(
    meta.instances.map((i) => i.path),
    ["/Start"],
  );
  assert.deepEqual(meta.warnings, []);
  scene.free();
});

test("a sublayer chain 2,000 layers deep composes, strongest first", async () => {
  const files = {};
  for (let i = 0; i < 2000; i++)
    files[`${i}.usda`] = text(
      `(\n subLayers = [@${i + 1}.usda@]\n)\nover "T" { double3 xformOp:translate = (${i}, 0, 0) }`,
    );
  files["2000.usda"] = text(
    `def Mesh "T" {\n${triangle()} uniform token[] xformOpOrder = ["xformOp:translate"]\n}`,
  );
  const { scene } = await composeScene("0.usda", { files });
  const [instance] = JSON.parse(scene.meta()).instances;
  assert.equal(instance.path, "/T");
  assert.equal(instance.matrix[12], 0);
  scene.free();
});

test("operations out of order answer with their texts", async () => {
  const loader = new api.UsdLoader();
  assert.throws(() => loader.takeScene(), {
    message: "compose has not produced a scene",
  });
  loader.addLayer(
    "local:///a.usda",
    text('def "A" (references = @b.usda@) {}'),
  );
  assert.deepEqual(loader.compose("local:///a.usda", 10), ["local:///b.usda"]);
  assert.throws(() => loader.takeScene(), {
    message: "compose has not produced a scene",
  });
  loader.markUnavailable("local:///b.usda");
  assert.deepEqual(loader.compose("local:///a.usda", 10), []);
  const scene = loader.takeScene();
  assert.throws(() => loader.takeScene(), {
    message: "compose has not produced a scene",
  });
  loader.free();

  const none = "no geometry to read: call read() first";
  assert.throws(() => scene.positions(), { message: none });
  assert.throws(() => scene.read(0, 10), {
    message: "no geometry 0: the scene has 0",
  });
  scene.finish();
  assert.equal(JSON.parse(scene.meta()).geometryCount, 0);
  scene.free();
  scene.free();
  assert.throws(() => scene.meta(), { message: "UsdScene has been freed" });

  const { scene: drawn } = await composeScene("t.usda", {
    files: { "t.usda": text(`def Mesh "T" {\n${triangle()}}`) },
  });
  assert.deepEqual(JSON.parse(drawn.read(0, 0)), { overBudget: 1, path: "/T" });
  assert.throws(() => drawn.indices(), { message: none });
  assert.equal(JSON.parse(drawn.read(0, 1)).vertices, 3);
  assert.deepEqual([...drawn.indices16()], [0, 1, 2]);
  assert.throws(() => drawn.uvs(0), {
    message: "no UV set 0: the geometry has 0",
  });
  drawn.finish();
  assert.throws(() => drawn.normals(), { message: none });
  assert.equal(JSON.parse(drawn.meta()).instances.length, 1);
  drawn.free();
  assert.throws(() => new api.UsdScene(), TypeError);
});

test("16-bit indices serve up to 65,536 vertices", async () => {
  const mesh = (points) => {
    const list = Array.from({ length: points }, (_, i) => `(${i}, 0, 0)`).join(
      ", ",
    );
    return text(
      `def Mesh "M" {\n${triangle(list + ", (0, 1, 0)", `0, ${points - 1}, ${points}`)}}`,
    );
  };
  for (const [points, fits] of [
    [65535, true],
    [65536, false],
  ]) {
    const { scene } = await composeScene("m.usda", {
      files: { "m.usda": mesh(points) },
    });
    const read = JSON.parse(scene.read(0, 1));
    assert.equal(read.vertices, points + 1);
    assert.equal(read.maxIndex, points);
    if (fits) {
      assert.deepEqual([...scene.indices16()], [0, points - 1, points]);
    } else {
      assert.throws(() => scene.indices16(), {
        message:
          "an index does not fit in 16 bits: use indices() for 65536 vertices or more",
      });
      assert.deepEqual([...scene.indices()], [0, points - 1, points]);
    }
    scene.free();
  }
});

test("files inside packages, nested ones included, within their limits", async () => {
  const outer = await readFile(path.join(fixtures, "nested/outer.usdz"));
  const wood = await readFile(path.join(fixtures, "nested/wood.png"));
  const { scene } = await composeScene("outer.usdz", {
    files: { "outer.usdz": outer },
  });
  const meta = JSON.parse(scene.meta());
  // The root's own Xform type is stronger than the packaged cube it references.
  assert.deepEqual(meta.instances, []);
  assert.deepEqual(
    meta.warnings.map((w) => w.message),
    [
      "unresolved payload @https://assets.example/far.usda@ introduced by @local:///outer.usdz[root.usda]@</Root/Remote>",
      "failed to resolve payload asset: ../outside.usda (referenced by local:///outer.usdz[root.usda])",
    ],
  );
  const inner = "local:///outer.usdz[inner.usdz[textures/wood.png]]";
  assert.deepEqual(Buffer.from(scene.packagedFile(inner, 1e9)), wood);
  assert.equal(
    scene.packagedFile("local:///outer.usdz[textures/none.png]", 1e9),
    undefined,
  );
  assert.equal(
    scene.packagedFile("local:///elsewhere.usdz[a.png]", 1e9),
    undefined,
  );
  for (const bad of [
    "local:///outer.usdz[../wood.png]",
    "local:///outer.usdz[",
    "local:///outer.usdz[a.png]]",
    "local:///outer.usdz",
    "local:///outer.usdz[]",
  ])
    assert.throws(() => scene.packagedFile(bad, 1e9), {
      message: `invalid package-relative path: ${bad}`,
    });
  assert.throws(() => scene.packagedFile(inner, wood.length - 1), {
    message: `resource limit exceeded: package files expand past ${wood.length - 1} bytes each or 536870912 together`,
  });
  assert.deepEqual(Buffer.from(scene.packagedFile(inner, 1e12)), wood);
  scene.free();
});
