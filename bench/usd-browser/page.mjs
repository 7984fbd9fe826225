// The page side of the browser benchmark: fetches a layer once, then reads it in turns with the
// USD module and with three.js's parser of the same form, timing each read with performance.now.
import { initUsdModule, UsdLoader } from "./wasm/usd_wasm.js";
import { USDAParser } from "./three/examples/jsm/loaders/usd/USDAParser.js";
import { USDCParser } from "./three/examples/jsm/loaders/usd/USDCParser.js";

await initUsdModule(
  await WebAssembly.compileStreaming(fetch("./wasm/usd_wasm.wasm")),
);

// Each reader starts from the fetched bytes, as a loader would hold them.
const readers = {
  usda: {
    ours: (bytes) => readWithModule("local:///scene.usda", bytes),
    three: (bytes) =>
      new USDAParser().parseData(new TextDecoder().decode(bytes)),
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
    if (path.endsWith("Mesh.points"))
      pointValues += spec.fields.default?.length ?? 0;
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
  const holds = attempt("three", () =>
    countMeshes(readers[form].three(bytes).specsByPath),
  );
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

window.benchReady = true;
