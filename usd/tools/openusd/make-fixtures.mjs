// Test data for our USD reader made by OpenUSD, in both directions:
// - OpenUSD writes each text fixture as a binary layer. Its stage export flattens the composed
//   stage, so the same flattened layer is written twice: `<name>.usdc` (the binary form under
//   test) and `<name>.usda` (its text form).
// - OpenUSD reads our own writer's binary fixture and writes its root layer, unflattened, as
//   text: `<name>.from-ours.usda`. That keeps list edits and composition arcs, which flattening
//   removes.
// - OpenUSD composes each scene under `scenes/` and writes the flattened stage beside it as
//   `openusd.usda`: the drawn scene composed by OpenUSD, read back by our reader.
// Usage: node make-fixtures.mjs <fixtures folder>
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const { bindingsDir } = require("./web-environment.cjs");
const getUsdModule = require(path.join(bindingsDir, "emHdBindings.js"));

// Each fixture: its folder under the fixtures folder, its root layer and our binary form of it.
const FIXTURES = [
  { folder: "scene", root: "scene.usda", ours: "scene.usdc", name: "scene" },
  { folder: "edits", root: "edits.usda", ours: "edits.usdc", name: "edits" },
];
const FORMATS = ["usdc", "usda"];

function openStage(usd, file) {
  const stage = usd.UsdStage.Open(file);
  if (!stage) throw new Error(`OpenUSD could not open ${file}`);
  return stage;
}

function copyIntoModule(usd, from, to) {
  usd.FS.mkdirTree(to);
  for (const entry of fs.readdirSync(from, { withFileTypes: true })) {
    const source = path.join(from, entry.name);
    const target = `${to}/${entry.name}`;
    if (entry.isDirectory()) copyIntoModule(usd, source, target);
    else usd.FS.writeFile(target, fs.readFileSync(source));
  }
}

async function main() {
  const fixtures = process.argv[2];
  if (!fixtures)
    throw new Error("usage: node make-fixtures.mjs <fixtures folder>");
  const usd = await getUsdModule({
    locateFile: (file) => path.join(bindingsDir, path.basename(file)),
    wasmBinary: fs.readFileSync(path.join(bindingsDir, "emHdBindings.wasm")),
  });
  const outFolder = path.join(fixtures, "openusd");
  fs.mkdirSync(outFolder, { recursive: true });
  usd.FS.mkdirTree("/tmp/export");
  const write = (file, bytes) => {
    fs.writeFileSync(path.join(outFolder, file), bytes);
    console.log(`wrote ${path.join(outFolder, file)}`);
  };
  for (const { folder, root, ours, name } of FIXTURES) {
    copyIntoModule(usd, path.join(fixtures, folder), `/fixtures/${folder}`);
    const stage = openStage(usd, `/fixtures/${folder}/${root}`);
    for (const format of FORMATS) {
      const exported = `/tmp/export/${name}.${format}`;
      stage.Export(exported, false);
      if (!usd.FS.analyzePath(exported).exists)
        throw new Error(`OpenUSD wrote no ${name}.${format}`);
      write(`${name}.${format}`, usd.FS.readFile(exported));
    }
    stage.delete();
    const ourStage = openStage(usd, `/fixtures/${folder}/${ours}`);
    write(`${name}.from-ours.usda`, ourStage.GetRootLayer().ExportToString());
    ourStage.delete();
  }
  const scenes = path.join(fixtures, "scenes");
  copyIntoModule(usd, scenes, "/scenes");
  for (const name of fs.readdirSync(scenes).sort()) {
    if (!fs.existsSync(path.join(scenes, name, "scene.usda"))) continue;
    const stage = openStage(usd, `/scenes/${name}/scene.usda`);
    const exported = `/tmp/export/${name}.flat.usda`;
    stage.Export(exported, false);
    stage.delete();
    if (!usd.FS.analyzePath(exported).exists)
      throw new Error(`OpenUSD wrote no flattened ${name}`);
    fs.writeFileSync(
      path.join(scenes, name, "openusd.usda"),
      usd.FS.readFile(exported),
    );
    console.log(`wrote ${path.join(scenes, name, "openusd.usda")}`);
  }
}

main().then(
  () => process.exit(0), // the module's threads would keep Node running
  (error) => {
    console.error(error);
    process.exit(1);
  },
);
