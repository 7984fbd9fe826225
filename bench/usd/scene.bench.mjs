// Scene speed of the USD module's WebAssembly build, as the worker drives it:
// - composing 10,000 prims spread over 200 sublayers (target: under 300 ms);
// - `meta` of a scene with 100,000 point-instancer instances (target: under 300 ms);
// - bytes to every array of a 1,000,000-triangle binary file in 200 meshes (target: under 1 s).
// Prints the best of a few runs beside each target; exits 0 whatever the figures.
//   USD_SCENE_RUNS (5)  USD_WASM_DIR (build/usd-wasm): the module build to measure
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import path from "node:path";

const root = path.resolve(import.meta.dirname, "../..");
const wasmDir = process.env.USD_WASM_DIR ?? path.join(root, "build/usd-wasm");
const fixtureTool = path.join(root, "build/usd/usd-fixtures");
const runs = Number(process.env.USD_SCENE_RUNS ?? 5);

const api = await import(path.join(wasmDir, "usd_wasm.js"));
await api.initUsdModule(
  await WebAssembly.compile(readFileSync(path.join(wasmDir, "usd_wasm.wasm"))),
);
const encode = (text) => new TextEncoder().encode(text);

function best(run) {
  let ms = Infinity;
  for (let i = 0; i < runs; i++) ms = Math.min(ms, run());
  return ms;
}

function report(name, ms, target) {
  const verdict = ms < target ? "within" : "OVER";
  console.log(
    `usd scene ${name}: ${ms.toFixed(1)} ms (target ${target} ms, ${verdict})`,
  );
}

function addAll(layers) {
  const loader = new api.UsdLoader();
  for (const [name, bytes] of layers)
    loader.addLayer(`local:///${name}`, bytes);
  return loader;
}

// 200 sublayers, each adding 50 small meshes under /World.
function manyLayers() {
  const layers = [];
  const names = [];
  for (let l = 0; l < 200; l++) {
    let text = '#usda 1.0\nover "World"\n{\n';
    for (let p = 0; p < 50; p++)
      text +=
        `    def Mesh "P${l}_${p}"\n    {\n` +
        `        double3 xformOp:translate = (${l}, ${p}, 0)\n` +
        '        uniform token[] xformOpOrder = ["xformOp:translate"]\n' +
        "        int[] faceVertexCounts = [3]\n        int[] faceVertexIndices = [0, 1, 2]\n" +
        "        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]\n    }\n";
    layers.push([`layer${l}.usda`, encode(text + "}\n")]);
    names.push(`@layer${l}.usda@`);
  }
  const rootText = `#usda 1.0\n(\n    subLayers = [${names.join(", ")}]\n)\n\ndef Xform "World"\n{\n}\n`;
  return [["root.usda", encode(rootText)], ...layers];
}

function instancer(count) {
  const indices = new Array(count).fill(0).join(", ");
  const positions = Array.from(
    { length: count },
    (_, i) => `(${i % 1000}, ${Math.floor(i / 1000)}, 0)`,
  ).join(", ");
  const orientations = Array.from({ length: count }, () => "(1, 0, 0, 0)").join(
    ", ",
  );
  return encode(
    '#usda 1.0\ndef PointInstancer "Many"\n{\n    rel prototypes = </Many/Box>\n' +
      `    int[] protoIndices = [${indices}]\n    point3f[] positions = [${positions}]\n` +
      `    quath[] orientations = [${orientations}]\n` +
      '    def Cube "Box"\n    {\n        double size = 0.5\n    }\n}\n',
  );
}

// 200 grid meshes of 50 x 50 quads (5,000 triangles each) with texture coordinates.
function bigMeshes() {
  const side = 51;
  const points = [];
  const st = [];
  for (let y = 0; y < side; y++)
    for (let x = 0; x < side; x++) {
      points.push(`(${x}, ${y}, ${(x * y) % 7})`);
      st.push(`(${x / (side - 1)}, ${y / (side - 1)})`);
    }
  const indices = [];
  for (let y = 0; y + 1 < side; y++)
    for (let x = 0; x + 1 < side; x++) {
      const i = y * side + x;
      indices.push(i, i + 1, i + side + 1, i + side);
    }
  const counts = new Array(indices.length / 4).fill(4).join(", ");
  const body =
    `        int[] faceVertexCounts = [${counts}]\n        int[] faceVertexIndices = [${indices.join(", ")}]\n` +
    `        point3f[] points = [${points.join(", ")}]\n` +
    `        texCoord2f[] primvars:st = [${st.join(", ")}] (\n            interpolation = "vertex"\n        )\n`;
  let text = '#usda 1.0\ndef Xform "World"\n{\n';
  for (let m = 0; m < 200; m++)
    text += `    def Mesh "M${m}"\n    {\n        double3 xformOp:translate = (${m * 60}, 0, 0)\n        uniform token[] xformOpOrder = ["xformOp:translate"]\n${body}    }\n`;
  return text + "}\n";
}

console.log(
  `usd scene: load average ${loadavg()[0].toFixed(1)}, best of ${runs}`,
);

{
  const layers = manyLayers();
  let prims = 0;
  const ms = best(() => {
    const loader = addAll(layers);
    const start = performance.now();
    loader.compose("local:///root.usda", 100000);
    const elapsed = performance.now() - start;
    const scene = loader.takeScene();
    prims = JSON.parse(scene.meta()).instances.length;
    scene.free();
    loader.free();
    return elapsed;
  });
  report(`compose ${prims} prims over 200 layers`, ms, 300);
}

{
  const loader = new api.UsdLoader();
  loader.addLayer("local:///many.usda", instancer(100000));
  let start = performance.now();
  loader.compose("local:///many.usda", 100000);
  const composeMs = performance.now() - start;
  const scene = loader.takeScene();
  loader.free();
  let text = "";
  const ms = best(() => {
    start = performance.now();
    text = scene.meta();
    return performance.now() - start;
  });
  const parseMs = best(() => {
    start = performance.now();
    JSON.parse(text);
    return performance.now() - start;
  });
  const instances = JSON.parse(text).instances.length;
  scene.free();
  report(
    `meta of ${instances} instances, ${(text.length / 1e6).toFixed(1)} MB ` +
      `(composed in ${composeMs.toFixed(0)} ms; JSON.parse ${parseMs.toFixed(0)} ms more)`,
    ms,
    300,
  );
}

{
  const dir = mkdtempSync(path.join(tmpdir(), "usd-scene-bench-"));
  try {
    writeFileSync(path.join(dir, "meshes.usda"), bigMeshes());
    execFileSync(fixtureTool, [
      "crate",
      path.join(dir, "meshes.usda"),
      path.join(dir, "meshes.usdc"),
    ]);
    for (const kind of ["usdc", "usda"]) {
      const bytes = readFileSync(path.join(dir, `meshes.${kind}`));
      let triangles = 0;
      const ms = best(() => {
        const start = performance.now();
        const loader = new api.UsdLoader();
        loader.addLayer(`local:///meshes.${kind}`, bytes);
        loader.compose(`local:///meshes.${kind}`, 100000);
        const scene = loader.takeScene();
        loader.free();
        const meta = JSON.parse(scene.meta());
        triangles = 0;
        for (let g = 0; g < meta.geometryCount; g++) {
          const read = JSON.parse(scene.read(g, 0xffffffff));
          scene.positions();
          scene.normals();
          for (let set = 0; set < read.uvSets.length; set++) scene.uvs(set);
          const indices =
            read.maxIndex < 65536 ? scene.indices16() : scene.indices();
          triangles += indices.length / 3;
        }
        scene.finish();
        scene.free();
        return performance.now() - start;
      });
      const mb = (bytes.length / 1e6).toFixed(1);
      report(
        `bytes to arrays, ${triangles} triangles in 200 meshes, ${kind} ${mb} MB`,
        ms,
        1000,
      );
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
