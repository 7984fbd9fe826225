// The page side of the browser benchmark: fetches a layer once, then reads it in turns with the
// USD module and with three.js's parser of the same form, timing each read with performance.now.
import { initUsdModule, UsdLoader } from "./wasm/usd_wasm.js";
import { USDAParser } from "./three/examples/jsm/loaders/usd/USDAParser.js";
import { USDCParser } from "./three/examples/jsm/loaders/usd/USDCParser.js";

await initUsdModule(await WebAssembly.compileStreaming(fetch("./wasm/usd_wasm.wasm")));

// Each reader starts from the fetched bytes, as a loader would hold them.
const readers = {
  usda: {
    ours: (bytes) => readWithModule("local:///scene.usda", bytes),
    three: (bytes) => new USDAParser().parseData(new TextDecoder().decode(bytes)),
  },
  usdc: {
    ours: (bytes) => readWithModule("local:///scene.usdc", bytes),
    three: (bytes) => new USDCParser().parseData(bytes.buffer),
  },
};

function readWithModule(location, bytes) {
  const loader = new UsdLoader();
  try {
    loader.addLayer(location, bytes);
  } finally {
    loader.free();
  }
}

/** What three.js's result holds: mesh prims and the point values of all of them. */
function countMeshes(specsByPath) {
  let meshes = 0;
  let pointValues = 0;
  for (const [path, spec] of Object.entries(specsByPath)) {
    if (spec.fields.typeName === "Mesh") meshes++;
    if (path.endsWith("Mesh.points")) pointValues += spec.fields.default?.length ?? 0;
  }
  return { meshes, pointValues };
}

function timed(read, bytes) {
  const start = performance.now();
  read(bytes);
  return performance.now() - start;
}

/** Reads `path` `runs` times with each reader (after one untimed read each); answers the times. */
window.benchRead = async (path, form, runs) => {
  const bytes = new Uint8Array(await (await fetch(path)).arrayBuffer());
  const report = { bytes: bytes.length, ours: [], three: [] };
  const attempt = (name, run) => {
    try {
      return run();
    } catch (error) {
      report[`${name}Error`] = String(error?.message ?? error);
      return undefined;
    }
  };
  attempt("ours", () => readers[form].ours(bytes));
  const holds = attempt("three", () => countMeshes(readers[form].three(bytes).specsByPath));
  if (holds) report.threeHolds = holds;
  for (let run = 0; run < runs; run++) {
    for (const name of ["ours", "three"]) {
      if (report[`${name}Error`]) continue;
      const ms = attempt(name, () => timed(readers[form][name], bytes));
      if (ms !== undefined) report[name].push(ms);
    }
  }
  return report;
};

/** Ours: a layer's bytes to every array of every geometry, as the worker reads them. */
function arraysWithModule(location, bytes) {
  const loader = new UsdLoader();
  let scene;
  try {
    loader.addLayer(location, bytes);
    if (loader.compose(location, 100_000).length > 0) throw new Error("the scene names missing layers");
    scene = loader.takeScene();
  } finally {
    loader.free();
  }
  try {
    const meta = JSON.parse(scene.meta());
    let triangles = 0;
    for (let i = 0; i < meta.geometryCount; i++) {
      const read = JSON.parse(scene.read(i, 4_294_967_295) ?? "null");
      if (!read || read.overBudget) continue;
      scene.positions();
      scene.normals();
      read.uvSets.forEach((_, set) => scene.uvs(set));
      if (read.hasColors) scene.colors();
      triangles += (read.maxIndex < 65_536 ? scene.indices16() : scene.indices()).length / 3;
    }
    scene.finish();
    return { meshes: meta.instances.length, triangles };
  } finally {
    scene.free();
  }
}

/** three.js: the same bytes to its meshes, through its USD loader. */
async function meshesWithThree(bytes) {
  const { USDLoader } = await import("./three/examples/jsm/loaders/USDLoader.js");
  const group = new USDLoader().parse(bytes.slice().buffer);
  let meshes = 0;
  let triangles = 0;
  group.traverse((object) => {
    if (!object.isMesh) return;
    meshes++;
    const geometry = object.geometry;
    triangles += (geometry.index ?? geometry.attributes.position).count / 3;
  });
  return { meshes, triangles };
}

/** Bytes to arrays: `runs` timed turns of each (after one untimed turn each). */
window.benchArrays = async (path, location, runs) => {
  const bytes = new Uint8Array(await (await fetch(path)).arrayBuffer());
  const report = { bytes: bytes.length, ours: [], three: [] };
  const turns = {
    ours: async () => arraysWithModule(location, bytes),
    three: () => meshesWithThree(bytes),
  };
  for (const name of ["ours", "three"]) {
    try {
      report[`${name}Holds`] = await turns[name]();
    } catch (error) {
      report[`${name}Error`] = String(error?.message ?? error);
    }
  }
  for (let run = 0; run < runs; run++)
    for (const name of ["ours", "three"]) {
      if (report[`${name}Error`]) continue;
      const start = performance.now();
      await turns[name]();
      report[name].push(performance.now() - start);
    }
  return report;
};

window.benchReady = true;
