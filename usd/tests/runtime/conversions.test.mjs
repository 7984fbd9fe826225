// The runtime's copies in other forms: USD scenes converted to text, binary and packages, and
// glTF models converted to USD; every output read back through our own reader.
import assert from "node:assert/strict";
import { readFile, stat, writeFile } from "node:fs/promises";
import { join, resolve } from "node:path";
import { before, describe, test } from "node:test";
import { createRequire } from "node:module";
import { allPages, read, root, useRuntimeProject, write } from "./project.mjs";

const standins = createRequire(resolve(import.meta.dirname, "../../../standins/package.json"));
const validator = standins("gltf-validator");
const { Document, NodeIO } = await import(standins.resolve("@gltf-transform/core"));

useRuntimeProject();

const exists = (path) =>
  stat(join(root, path)).then(
    () => true,
    () => false,
  );
const allPrims = (path) => allPages(path, { view: "prims", limit: 64 });

// A parent node moved by (1, 2, 3) holding a textured triangle with normals and a red material.
async function triangleGlb() {
  const doc = new Document();
  const buffer = doc.createBuffer();
  const accessor = (type, array) => doc.createAccessor().setType(type).setArray(array).setBuffer(buffer);
  const material = doc
    .createMaterial("red")
    .setBaseColorFactor([1, 0, 0, 1])
    .setMetallicFactor(0.25)
    .setRoughnessFactor(0.5);
  const primitive = doc
    .createPrimitive()
    .setAttribute("POSITION", accessor("VEC3", new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0])))
    .setAttribute("NORMAL", accessor("VEC3", new Float32Array([0, 0, 1, 0, 0, 1, 0, 0, 1])))
    .setAttribute("TEXCOORD_0", accessor("VEC2", new Float32Array([0, 0, 1, 0, 0, 1])))
    .setIndices(accessor("SCALAR", new Uint16Array([0, 1, 2])))
    .setMaterial(material);
  const mesh = doc.createMesh("tri").addPrimitive(primitive);
  const child = doc.createNode("Tri 1").setMesh(mesh);
  const parent = doc.createNode("Root").setTranslation([1, 2, 3]).addChild(child);
  doc.createScene().addChild(parent);
  return new NodeIO().writeBinary(doc);
}

describe("glTF models as USD", () => {
  before(async () => writeFile(join(root, "scene/tri.glb"), await triangleGlb()));

  for (const format of ["usda", "usdc", "usdz"]) {
    test(`${format}: nodes, mesh and material read back and exported again as a valid GLB`, async () => {
      const { revision } = await read("scene/tri.glb");
      const output = `scene/tri-model.${format}`;
      const answer = await write({
        path: "scene/tri.glb",
        revision,
        output,
        action: "from_gltf",
        format,
        flatten: false,
      });
      assert.equal(answer.ok, true, answer.message);
      const bytes = await readFile(join(root, output));
      assert.equal(answer.answer.bytes, bytes.length);
      assert.deepEqual(answer.answer.result, { warnings: [], unsupported: [] });
      assert.deepEqual(await allPrims(output), [
        { path: "/Model", type: "Xform" },
        { path: "/Model/Root", type: "Xform" },
        { path: "/Model/Root/Tri_1", type: "Xform" },
        { path: "/Model/Root/Tri_1/Mesh_0", type: "Mesh" },
        { path: "/Model/Materials", type: "Scope" },
        { path: "/Model/Materials/Material_0", type: "Material" },
        { path: "/Model/Materials/Material_0/Surface", type: "Shader" },
      ]);
      const properties = (
        await read(output, { view: "properties", prim: "/Model/Root/Tri_1/Mesh_0", limit: 32 })
      ).result.items;
      const value = (name) => properties.find((p) => p.name === name)?.value;
      assert.deepEqual(value("faceVertexIndices"), [0, 1, 2]);
      assert.deepEqual(value("primvars:st"), [
        [0, 1],
        [1, 1],
        [0, 0],
      ]);
      const surface = (
        await read(output, { view: "properties", prim: "/Model/Materials/Material_0/Surface", limit: 32 })
      ).result.items;
      assert.deepEqual(surface.find((p) => p.name === "inputs:diffuseColor").value, [1, 0, 0]);

      const again = await write({
        path: output,
        revision: (await read(output)).revision,
        output: `scene/tri-${format}.glb`,
        action: "to_glb",
      });
      assert.equal(again.ok, true, again.message);
      const glb = new Uint8Array(await readFile(join(root, `scene/tri-${format}.glb`)));
      const report = await validator.validateBytes(glb);
      assert.equal(report.issues.numErrors, 0, JSON.stringify(report.issues.messages.slice(0, 5)));
      const placed = await new NodeIO().readBinary(glb);
      const node = placed
        .getRoot()
        .listNodes()
        .find((n) => n.getName() === "/Model/Root/Tri_1/Mesh_0");
      assert.deepEqual(node.getWorldTranslation().map(Math.round), [1, 2, 3]);
    });
  }

  test("the model's revision, the output's and its format are checked before anything is written", async () => {
    const { revision } = await read("scene/tri.glb");
    const request = {
      path: "scene/tri.glb",
      revision,
      output: "scene/again.usdc",
      action: "from_gltf",
      format: "usdc",
    };
    const cases = [
      [
        { revision: "0000000000000000" },
        409,
        "The scene changed since it was read. Refresh it and try again.",
      ],
      [{ format: "obj" }, 400, "Choose usda, usdc or usdz as the format."],
      [{ format: "usda" }, 400, "The output must end in .usda."],
      [{ path: "scene/scene.usda" }, 400, "Only glTF models (.glb or .gltf) are converted from glTF."],
      [{ output: "scene/tri.glb" }, 400, "The output must be another file than the scene."],
    ];
    for (const [change, status, message] of cases) {
      const answer = await write({ ...request, ...change });
      assert.deepEqual([answer.status, answer.message], [status, message], JSON.stringify(change));
    }
    assert.equal(await exists("scene/again.usdc"), false);
    const first = await write(request);
    assert.equal(first.ok, true, first.message);
    const refused = await write(request);
    assert.deepEqual(
      [refused.status, refused.message],
      [409, "scene/again.usdc already exists. Choose another name."],
    );
    const replaced = await write({ ...request, outputRevision: first.answer.outputRevision });
    assert.equal(replaced.ok, true, replaced.message);
  });

  // Small hand-made models, each with one fault a reader must not follow.
  const buffer = (bytes) => ({
    byteLength: bytes.length,
    uri: `data:application/octet-stream;base64,${Buffer.from(bytes).toString("base64")}`,
  });
  const positions = new Uint8Array(new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]).buffer);
  const withIndices = (indices) => {
    const all = new Uint8Array(36 + indices.length * 2);
    all.set(positions);
    all.set(new Uint8Array(new Uint16Array(indices).buffer), 36);
    return all;
  };
  const model = (change) => ({
    asset: { version: "2.0" },
    scenes: [{ nodes: [0] }],
    nodes: [{ mesh: 0 }],
    meshes: [{ primitives: [{ attributes: { POSITION: 0 }, indices: 1 }] }],
    accessors: [
      { bufferView: 0, componentType: 5126, count: 3, type: "VEC3", min: [0, 0, 0], max: [1, 1, 0] },
      { bufferView: 1, componentType: 5123, count: 3, type: "SCALAR" },
    ],
    bufferViews: [
      { buffer: 0, byteOffset: 0, byteLength: 36 },
      { buffer: 0, byteOffset: 36, byteLength: 6 },
    ],
    buffers: [buffer(withIndices([0, 1, 2]))],
    ...change,
  });
  const faults = [
    [
      "an index past the last vertex",
      { buffers: [buffer(withIndices([0, 1, 3]))] },
      /names a vertex the mesh does not have/,
    ],
    [
      "an accessor longer than its view",
      {
        accessors: [
          { bufferView: 0, componentType: 5126, count: 4, type: "VEC3", min: [0, 0, 0], max: [1, 1, 0] },
          { bufferView: 1, componentType: 5123, count: 3, type: "SCALAR" },
        ],
      },
      /lies outside its buffer view/,
    ],
    [
      "a view past the buffer's end",
      {
        bufferViews: [
          { buffer: 0, byteOffset: 0, byteLength: 36 },
          { buffer: 0, byteOffset: 36, byteLength: 600 },
        ],
      },
      /./,
    ],
    ["nodes in a cycle", { nodes: [{ mesh: 0, children: [1] }, { children: [0] }] }, /placed more than once/],
    ["a node naming a missing mesh", { nodes: [{ mesh: 7 }] }, /./],
    ["a buffer outside the project", { buffers: [{ byteLength: 42, uri: "../../outside.bin" }] }, /./],
    [
      "a triangle list not dividing by three",
      {
        buffers: [buffer(withIndices([0, 1]))],
        accessors: [
          { bufferView: 0, componentType: 5126, count: 3, type: "VEC3", min: [0, 0, 0], max: [1, 1, 0] },
          { bufferView: 1, componentType: 5123, count: 2, type: "SCALAR" },
        ],
        bufferViews: [
          { buffer: 0, byteOffset: 0, byteLength: 36 },
          { buffer: 0, byteOffset: 36, byteLength: 4 },
        ],
      },
      /does not divide by three/,
    ],
  ];
  for (const [name, change, message] of faults) {
    test(`refused with nothing written: ${name}`, async () => {
      const path = `scene/fault-${name.replaceAll(" ", "-")}.gltf`;
      await writeFile(join(root, path), JSON.stringify(model(change)));
      const { revision } = await read(path);
      const output = `${path}.usda`;
      const answer = await write({ path, revision, output, action: "from_gltf", format: "usda" });
      assert.equal(answer.status, 422, answer.message);
      assert.match(answer.message, /^The glTF model cannot be read: /);
      assert.match(answer.message, message);
      assert.equal(await exists(output), false);
    });
  }

  test("the fault-free model of the table converts", async () => {
    await writeFile(join(root, "scene/plain.gltf"), JSON.stringify(model({})));
    const { revision } = await read("scene/plain.gltf");
    const answer = await write({
      path: "scene/plain.gltf",
      revision,
      output: "scene/plain.usda",
      action: "from_gltf",
      format: "usda",
    });
    assert.equal(answer.ok, true, answer.message);
    assert.deepEqual(
      (await allPrims("scene/plain.usda")).map((p) => p.path),
      ["/Model", "/Model/Node_0", "/Model/Node_0/Mesh_0"],
    );
  });
});

describe("USD scenes in another form", () => {
  for (const [source, format] of [
    ["scene/scene.usda", "usdc"],
    ["scene/scene.usdc", "usdz"],
    ["scene/scene.usda", "usda"],
    ["scene/scene.usdz", "usdz"],
  ]) {
    test(`${source} as ${format}: the copy composes to the same prims`, async () => {
      const { revision } = await read(source);
      const output = `scene/copy-of-${source.split(".").pop()}.${format}`;
      const answer = await write({
        path: source,
        revision,
        output,
        action: "convert",
        format,
        flatten: false,
      });
      assert.equal(answer.ok, true, answer.message);
      assert.deepEqual(answer.answer.result, { warnings: [], unsupported: [] });
      assert.deepEqual(await allPrims(output), await allPrims(source));
    });
  }

  test("a copy in another folder is warned that it names its files as the scene does", async () => {
    const { revision } = await read("scene/scene.usda");
    const answer = await write({
      path: "scene/scene.usda",
      revision,
      output: "elsewhere/scene.usdc",
      action: "convert",
      format: "usdc",
      flatten: false,
    });
    assert.equal(answer.ok, true, answer.message);
    assert.deepEqual(answer.answer.result.warnings, [
      "The copy names the files it uses as the scene does: keep it in scene so that they are found.",
    ]);
  });

  test("a string holding bytes that are not UTF-8 is written as escapes, and the copy reads", async () => {
    await writeFile(join(root, "scene/bytes.usda"), '#usda 1.0\ndef Xform "A" (doc = "caf\\xe9 \\xff")\n{\n}\n');
    const { revision } = await read("scene/bytes.usda");
    const output = "scene/bytes-copy.usda";
    const answer = await write({ path: "scene/bytes.usda", revision, output, action: "convert", format: "usda", flatten: true });
    assert.equal(answer.ok, true, answer.message);
    assert.match(await readFile(join(root, output), "utf8"), /"caf\\xe9 \\xff"/);
    assert.deepEqual(await allPrims(output), [{ path: "/A", type: "Xform" }]);
  });

  test("a stale revision and an existing output answer 409", async () => {
    const { revision } = await read("scene/scene.usda");
    const request = {
      path: "scene/scene.usda",
      revision,
      output: "scene/twice.usdc",
      action: "convert",
      format: "usdc",
      flatten: false,
    };
    const stale = await write({ ...request, revision: "0000000000000000" });
    assert.equal(stale.status, 409);
    assert.equal((await write(request)).ok, true);
    const again = await write(request);
    assert.deepEqual(
      [again.status, again.message],
      [409, "scene/twice.usdc already exists. Choose another name."],
    );
  });
});

describe("a selection as a web model", () => {
  const path = "scenes/materials/scene.usda";
  const cases = [
    ["/World/Other", ["/World/Other"], ["/World/Looks/Unsupported"]],
    // The strip's two subsets are bound to materials of their own.
    ["/World/Strip", ["/World/Strip"], ["/World/Looks/Preview", "/World/Looks/Omni", "/World/Looks/Gltf"]],
    [
      "/World",
      ["/World/Strip", "/World/Other"],
      ["/World/Looks/Preview", "/World/Looks/Omni", "/World/Looks/Gltf", "/World/Looks/Unsupported"],
    ],
    ["/World/Looks", [], []],
  ];
  for (const [prim, nodes, materials] of cases) {
    test(`${prim}: its placed prims and the materials bound to them`, async () => {
      const { revision } = await read(path);
      const output = `scenes/materials/${prim.replaceAll("/", "_")}.asset.glb`;
      const answer = await write({ path, revision, output, action: "extract", prim, format: "glb" });
      assert.equal(answer.ok, true, answer.message);
      const bytes = new Uint8Array(await readFile(join(root, output)));
      const report = await validator.validateBytes(bytes);
      assert.equal(report.issues.numErrors, 0, JSON.stringify(report.issues.messages.slice(0, 5)));
      const doc = await new NodeIO().readBinary(bytes);
      assert.deepEqual(
        doc
          .getRoot()
          .listNodes()
          .map((n) => n.getName()),
        nodes,
      );
      assert.deepEqual(
        doc
          .getRoot()
          .listMaterials()
          .map((m) => m.getName()),
        materials,
      );
    });
  }

  test("an object the scene lacks, or a format it cannot be saved as, writes nothing", async () => {
    const { revision } = await read(path);
    const request = { path, revision, output: "scenes/materials/part.glb", action: "extract", format: "glb" };
    const refusals = [
      [{ prim: "/World/Gone" }, 400, "/World/Gone is not an object of the scene."],
      [{ prim: "/World.size" }, 400, "/World.size is not an object of the scene."],
      [
        { prim: "/World", format: "fbx", output: "scenes/materials/part.usdc" },
        400,
        "Choose usda, usdc or usdz as the format.",
      ],
    ];
    for (const [change, status, message] of refusals) {
      const answer = await write({ ...request, ...change });
      assert.deepEqual([answer.status, answer.message], [status, message]);
    }
    assert.equal(await exists("scenes/materials/part.glb"), false);
    assert.equal(await exists("scenes/materials/part.usdc"), false);
  });
});
