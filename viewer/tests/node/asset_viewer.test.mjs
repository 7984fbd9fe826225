// Loads the WebAssembly build and drives its Viewer through the binding. Node has no WebGL, so a
// stand-in context takes the drawing calls; what is checked is what the page reads back: the facts
// of a loaded model, errors as plain texts, and that free gives back every GPU object.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { fakeCanvas } from "./fake_webgl.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = process.env.VIEWER_WASM_DIR ?? path.resolve(here, "../../../build/viewer-wasm");
const glue = await import(path.join(buildDir, "quillmoor_asset_viewer.js"));
const wasmModule = await WebAssembly.compile(
  await readFile(path.join(buildDir, "quillmoor_asset_viewer.wasm")),
);
const { Viewer } = await glue.instantiateAssetViewer(wasmModule);

const text = (value) => new TextEncoder().encode(value);

function cubeStl(size = 1) {
  const corners = [
    [[0, 0, 0], [0, 1, 0], [1, 1, 0], [1, 0, 0]],
    [[0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 1]],
    [[0, 0, 0], [1, 0, 0], [1, 0, 1], [0, 0, 1]],
    [[0, 1, 0], [0, 1, 1], [1, 1, 1], [1, 1, 0]],
    [[0, 0, 0], [0, 0, 1], [0, 1, 1], [0, 1, 0]],
    [[1, 0, 0], [1, 1, 0], [1, 1, 1], [1, 0, 1]],
  ];
  const bytes = new ArrayBuffer(84 + 12 * 50);
  const view = new DataView(bytes);
  view.setUint32(80, 12, true);
  let at = 84;
  for (const face of corners) {
    for (const triangle of [[0, 1, 2], [0, 2, 3]]) {
      at += 12;
      for (const corner of triangle)
        for (const value of face[corner]) {
          view.setFloat32(at, value * size, true);
          at += 4;
        }
      at += 2;
    }
  }
  return new Uint8Array(bytes);
}

function caught(action) {
  try {
    action();
  } catch (error) {
    return error;
  }
  assert.fail("expected a failure");
}

test("a canvas without WebGL2 fails the constructor with a plain text", () => {
  for (const canvas of [{ getContext: () => null }, {}, null]) {
    assert.equal(caught(() => new Viewer(canvas)), "this view has no WebGL2");
  }
});

test("a loaded model answers its triangles and size, and draws at any size", () => {
  const viewer = new Viewer(fakeCanvas().canvas);
  assert.equal(viewer.triangles(), 0);
  assert.deepEqual(viewer.size(), [0, 0, 0]);
  viewer.load("Cube.STL", [["Cube.STL", cubeStl(250)]]);
  assert.equal(viewer.triangles(), 12);
  assert.deepEqual(viewer.size(), [250, 250, 250]);
  viewer.orbit(100, -40);
  viewer.zoom(100);
  viewer.render(640, 480);
  viewer.render(0, -3);
  viewer.free();
});

test("bytes may come as an ArrayBuffer or as a view into a larger buffer", () => {
  const viewer = new Viewer(fakeCanvas().canvas);
  const cube = cubeStl();
  viewer.load("a.stl", [["a.stl", cube.buffer]]);
  assert.equal(viewer.triangles(), 12);
  const padded = new Uint8Array(cube.length + 7);
  padded.set(cube, 7);
  viewer.load("b.stl", [["b.stl", padded.subarray(7)]]);
  assert.deepEqual(viewer.size(), [1, 1, 1]);
  viewer.free();
});

test("readers of every kind load through the binding", () => {
  const viewer = new Viewer(fakeCanvas().canvas);
  viewer.load("cloud.pcd", [
    ["cloud.pcd", text("FIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nPOINTS 2\nDATA ascii\n0 0 0\n2 4 6\n")],
  ]);
  assert.equal(viewer.triangles(), 0);
  assert.deepEqual(viewer.size(), [2, 4, 6]);
  viewer.load("quad.obj", [
    ["quad.obj", text("mtllib m.mtl\nv 0 0 0\nv 3 0 0\nv 3 1 0\nv 0 1 0\nusemtl a\nf 1 2 3 4\n")],
    ["m.mtl", text("newmtl a\nKd 0.5 0.5 0.5\n")],
  ]);
  assert.equal(viewer.triangles(), 2);
  const gltf = {
    asset: { version: "2.0" },
    scenes: [{ nodes: [0] }],
    nodes: [{ mesh: 0 }],
    meshes: [{ primitives: [{ attributes: { POSITION: 0 } }] }],
    buffers: [{ byteLength: 36, uri: "tri%20angle.bin" }],
    bufferViews: [{ buffer: 0, byteLength: 36 }],
    accessors: [{ bufferView: 0, componentType: 5126, count: 3, type: "VEC3" }],
  };
  const triangle = new Uint8Array(new Float32Array([0, 0, 0, 2, 0, 0, 0, 1, 0]).buffer);
  viewer.load("tri.gltf", [
    ["tri.gltf", text(JSON.stringify(gltf))],
    ["tri angle.bin", triangle],
  ]);
  assert.equal(viewer.triangles(), 1);
  assert.deepEqual(viewer.size(), [2, 1, 0]);
  viewer.free();
});

test("load failures are plain texts and keep the model shown before", () => {
  const viewer = new Viewer(fakeCanvas().canvas);
  viewer.load("cube.stl", [["cube.stl", cubeStl()]]);
  const failures = [
    [["m.obj", [["m.obj", text("v 0 0 0\nf 1 2 3\n")]]], "error while parsing an .obj file"],
    [
      ["m.gltf", [["m.gltf", text('{"asset":{"version":"2.0"},"buffers":[{"byteLength":4,"uri":"b.bin"}]}')]]],
      "b.bin not loaded",
    ],
    [
      ["m.gltf", [["m.gltf", text('{"asset":{"version":"2.0"},"buffers":[{"byteLength":4}]}')]]],
      "the .gltf file contain missing buffer data",
    ],
    [
      ["m.3mf", [["m.3mf", text("not a zip")]]],
      "[E2004] Invalid 3MF format: a damaged zip archive: no end of central directory",
    ],
    [["m.stl", [["m.stl", cubeStl()], ["", cubeStl()]]], "a file needs a path"],
    [["m.stl", [["other.stl", cubeStl()]]], "m.stl not loaded"],
    [["m.stl", "not a list"], "the files must be a list of [name, bytes] pairs"],
    [["m.stl", [["m.stl", "not bytes"]]], "m.stl has no bytes"],
  ];
  for (const [[name, files], expected] of failures) {
    const error = caught(() => viewer.load(name, files));
    assert.equal(typeof error, "string");
    assert.equal(error, expected);
  }
  assert.equal(typeof caught(() => viewer.load()), "string");
  assert.equal(viewer.triangles(), 12);
  viewer.free();
});

test("free gives back every GPU object, and the freed viewer refuses further calls", () => {
  const { canvas, counts } = fakeCanvas();
  const viewer = new Viewer(canvas);
  viewer.load("cube.stl", [["cube.stl", cubeStl()]]);
  viewer.load("cube.stl", [["cube.stl", cubeStl(2)]]);
  viewer.render(10, 10);
  viewer.free();
  viewer.free();
  assert.ok(counts("createProgram") > 0);
  for (const kind of ["Buffer", "VertexArray", "Program", "Texture", "Sampler"]) {
    assert.equal(counts(`delete${kind}`), counts(`create${kind}`), kind);
  }
  assert.ok(counts("createBuffer") >= 2);
  assert.equal(typeof caught(() => viewer.triangles()), "string");
});

test("a viewer dropped without free is released when it is collected", async (t) => {
  if (typeof globalThis.gc !== "function") return t.skip("run node with --expose-gc");
  const { canvas, counts } = fakeCanvas();
  (() => {
    const viewer = new Viewer(canvas);
    viewer.load("cube.stl", [["cube.stl", cubeStl()]]);
    viewer.render(10, 10);
  })();
  for (let round = 0; round < 100 && counts("deleteProgram") === 0; ++round) {
    globalThis.gc();
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  assert.equal(counts("deleteProgram"), counts("createProgram"));
  assert.ok(counts("createBuffer") > 0);
  assert.equal(counts("deleteBuffer"), counts("createBuffer"));
});
