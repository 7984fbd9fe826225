// Each scene under fixtures/scenes against its expected answers worked out by hand
// (expected.json): in its text, binary and packaged forms, and as OpenUSD's flattened export.
import { test } from "node:test";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { assertClose, composeScene } from "./scene_support.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const scenes = path.resolve(here, "../fixtures/scenes");

// Locations inside the packaged form name the package; the text form's do not.
const unpackaged = (text) =>
  text
    .replace(/scene\.usdz\[([^\]]*)\]/g, "$1")
    .replace(/scene\.usdc/g, "scene.usda");

function readAll(scene, expected) {
  const reads = {};
  for (const [index, want] of Object.entries(expected.reads ?? {})) {
    try {
      const json = scene.read(Number(index), want.budget ?? 0xffffffff);
      const got = { read: json === undefined ? null : JSON.parse(json) };
      if (json !== undefined && !got.read.overBudget) {
        got.positions = scene.positions();
        got.normals = scene.normals();
        got.indices = scene.indices();
        got.colors = scene.colors();
        if (want.uvs) got.uvs = want.uvs.map((_, set) => scene.uvs(set));
      }
      reads[index] = got;
    } catch (error) {
      reads[index] = { error: error.message };
    }
  }
  return reads;
}

function check(scene, expected, form, { oracle } = {}) {
  // The flattened export names assets by where OpenUSD found them (/scenes/<name>/...).
  const located = oracle
    ? (text) => text.replaceAll(`local:///scenes/${oracle}/`, "local:///")
    : unpackaged;
  let meta = JSON.parse(located(scene.meta()));
  let want = expected.meta;
  if (oracle) {
    // Flattening keeps the drawn scene, not how it was composed.
    const drop = (m) => ({
      ...m,
      warnings: m.warnings.filter((w) => w.code !== "composition"),
    });
    meta = drop(meta);
    want = drop(want);
  }
  assertClose(meta, want, `${form} meta`);
  const reads = readAll(scene, expected);
  for (const [index, wantRead] of Object.entries(expected.reads ?? {})) {
    // Only the answers worked out: large shapes list their counts and box alone.
    const { budget, ...answers } = wantRead;
    const got = Object.fromEntries(
      Object.keys(answers).map((key) => [key, reads[index][key]]),
    );
    assertClose(got, answers, `${form} read ${index}`);
  }
  scene.finish();
  scene.free();
}

for (const name of readdirSync(scenes).sort()) {
  const folder = path.join(scenes, name);
  const expectedFile = path.join(folder, "expected.json");
  if (!existsSync(expectedFile)) continue;
  const expected = JSON.parse(readFileSync(expectedFile, "utf8"));
  const options = { folder, maxInstances: expected.maxInstances };
  for (const form of expected.forms ?? ["usda", "usdc", "usdz"]) {
    test(`${name} (${form})`, async () => {
      const { scene, rounds } = await composeScene(`scene.${form}`, options);
      if (form === "usda" && expected.rounds)
        assertClose(rounds, expected.rounds, "rounds");
      check(scene, expected, form);
    });
  }
  if (existsSync(path.join(folder, "openusd.usda")))
    test(`${name} (OpenUSD's flattened export)`, async () => {
      const { scene } = await composeScene("openusd.usda", options);
      check(scene, expected, "openusd", { oracle: name });
    });
}
