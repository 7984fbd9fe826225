// Loading scenes through the WebAssembly build as the USD worker does: add the root, fetch
// every layer it names (from a folder, as local: URLs), compose until nothing more is needed.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir =
  process.env.USD_WASM_DIR ?? path.resolve(here, "../../../build/usd-wasm");

export const api = await import(path.join(buildDir, "usd_wasm.js"));
await api.initUsdModule(
  await WebAssembly.compile(
    await readFile(path.join(buildDir, "usd_wasm.wasm")),
  ),
);

/**
 * Composes the scene whose root is `root` (a file name in `folder`, or bytes by name in
 * `files`). Answers the scene, the rounds composition took and the layers asked for.
 */
export async function composeScene(
  root,
  { folder, files = {}, maxInstances = 100000 } = {},
) {
  const loader = new api.UsdLoader();
  const rootLocation = `local:///${root}`;
  const requested = new Set();
  const asked = [];
  const read = async (name) => {
    if (Object.hasOwn(files, name)) return files[name];
    if (!folder) return undefined;
    return readFile(path.join(folder, name)).catch(() => undefined);
  };
  const request = async (location) => {
    if (requested.has(location) || loader.has(location)) return;
    requested.add(location);
    asked.push(location);
    const bytes = location.startsWith("local:///")
      ? await read(decodeURIComponent(location.slice(9)))
      : undefined;
    if (!bytes) return loader.markUnavailable(location);
    let named;
    try {
      named = loader.addLayer(location, bytes);
    } catch {
      return loader.markUnavailable(location);
    }
    for (const next of named) await request(next);
  };
  try {
    await request(rootLocation);
    for (let rounds = 1; ; rounds++) {
      const needed = loader.compose(rootLocation, maxInstances);
      if (needed.length === 0)
        return { scene: loader.takeScene(), rounds, asked };
      assert.ok(rounds < 17, `composition still missing layers: ${needed}`);
      for (const location of needed) {
        requested.delete(location);
        await request(location);
      }
    }
  } finally {
    loader.free();
  }
}

/** Deep equality where numbers may differ by float rounding. */
export function assertClose(actual, expected, where = "") {
  if (typeof expected === "number") {
    assert.equal(
      typeof actual,
      "number",
      `${where}: ${actual} is not a number`,
    );
    const tolerance = 1e-5 * Math.max(1, Math.abs(expected));
    assert.ok(
      Math.abs(actual - expected) <= tolerance,
      `${where}: ${actual} is not ${expected}`,
    );
  } else if (Array.isArray(expected)) {
    assert.ok(
      Array.isArray(actual) || ArrayBuffer.isView(actual),
      `${where}: not a list`,
    );
    assert.equal(actual.length, expected.length, `${where}: length`);
    for (let i = 0; i < expected.length; i++)
      assertClose(actual[i], expected[i], `${where}[${i}]`);
  } else if (expected && typeof expected === "object") {
    assert.ok(actual && typeof actual === "object", `${where}: not an object`);
    assert.deepEqual(
      Object.keys(actual).sort(),
      Object.keys(expected).sort(),
      `${where}: keys`,
    );
    for (const key of Object.keys(expected))
      assertClose(actual[key], expected[key], `${where}.${key}`);
  } else {
    assert.equal(actual, expected, where);
  }
}
