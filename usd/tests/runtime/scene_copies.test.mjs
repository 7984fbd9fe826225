// Copies of a USD scene made from its composed form: layers combined into one, text copies of
// binary layers, packages unpacked and selections saved as USD. Each is read back through our
// reader and must compose to what the source composes to.
import assert from "node:assert/strict";
import { mkdir, readFile, stat, writeFile } from "node:fs/promises";
import { join, resolve } from "node:path";
import { before, describe, test } from "node:test";
import { createRequire } from "node:module";
import { allPages, composedScene, fixtures, read, root, useRuntimeProject, write } from "./project.mjs";
import { paintedScene, png, quad, uvSet } from "./textured.mjs";

const standins = createRequire(resolve(import.meta.dirname, "../../../standins/package.json"));
const { NodeIO } = await import(standins.resolve("@gltf-transform/core"));

useRuntimeProject();

const exists = (path) =>
  stat(join(root, path)).then(
    () => true,
    () => false,
  );

async function copy(path, output, change) {
  const { revision } = await read(path);
  return write({ path, revision, output, action: "convert", flatten: false, ...change });
}

let checks = 0;
const rounded = (values) => Array.from(values, (v) => Math.round(v * 1e6) / 1e6);

// What a web model shows: its objects where they stand, their materials, and how they move.
function shown(doc) {
  return {
    nodes: doc
      .getRoot()
      .listNodes()
      .map((n) => [n.getName(), rounded(n.getWorldMatrix())]),
    materials: doc
      .getRoot()
      .listMaterials()
      .map((m) => m.getName()),
    clips: doc
      .getRoot()
      .listAnimations()
      .map((a) =>
        a
          .listChannels()
          .map((c) => [
            c.getTargetNode().getName(),
            c.getTargetPath(),
            rounded(c.getSampler().getInput().getArray()),
            rounded(c.getSampler().getOutput().getArray()),
          ]),
      ),
  };
}

async function webModel(path) {
  const { revision } = await read(path);
  const output = `${path}.${++checks}.check.glb`;
  const answer = await write({ path, revision, output, action: "to_glb" });
  assert.equal(answer.ok, true, answer.message);
  return shown(await new NodeIO().readBinary(new Uint8Array(await readFile(join(root, output)))));
}

describe("copies that compose as the scene does", () => {
  const cases = [
    // source, output, format, flatten
    ["scene/scene.usda", "scene/flat.usda", "usda", true],
    ["scene/scene.usda", "scene/flat.usdc", "usdc", true],
    ["scene/scene.usdc", "scene/flat-of-binary.usdz", "usdz", true],
    ["scene/scene.usdc", "scene/text-of-binary.usda", "usda", false],
    ["scene/scene.usdz", "scene/unpacked.usda", "usda", false],
    ["scene/scene.usdz", "scene/unpacked.usdc", "usdc", false],
    ["scenes/variants/scene.usda", "scenes/variants/flat.usda", "usda", true],
    // Instances become plain copies: the prims of every instance are composed, not only the first's.
    ["scenes/instances/scene.usda", "scenes/instances/flat.usdc", "usdc", true, "copies"],
    ["scenes/composition/scene.usdc", "scenes/composition/flat.usda", "usda", true],
    ["scenes/transforms/scene.usdz", "scenes/transforms/flat.usda", "usda", true],
    ["scenes/materials/scene.usda", "scenes/materials/flat.usdz", "usdz", true],
  ];
  for (const [source, output, format, flatten, instances] of cases) {
    test(`${source} → ${output}${flatten ? " (layers combined)" : ""}`, async () => {
      const answer = await copy(source, output, { format, flatten });
      assert.equal(answer.ok, true, answer.message);
      assert.deepEqual(answer.answer.result.unsupported, []);
      const copied = await composedScene(output);
      const original = await composedScene(source);
      if (instances) {
        for (const [prim, composed] of Object.entries(original))
          assert.deepEqual(copied[prim], composed, prim);
        assert.deepEqual(answer.answer.result.warnings, ["Instances are written as plain copies."]);
      } else {
        assert.deepEqual(copied, original);
      }
      assert.deepEqual(await webModel(output), await webModel(source));
    });
  }

  test("combined layers leave one layer that reads no other", async () => {
    const { result } = await read("scene/flat.usda", { view: "layers" });
    assert.deepEqual(result.items, [{ path: "scene/flat.usda", sublayers: [] }]);
    const text = await readFile(join(root, "scene/flat.usda"), "utf8");
    assert.doesNotMatch(text, /references|payload|subLayers|variantSet|inherits/);
    // Only the chosen variant's prims are there.
    assert.deepEqual(
      (await allPages("scene/flat.usda", { view: "prims", limit: 64 }))
        .map((p) => p.path)
        .filter((p) => p.startsWith("/World/Switch")),
      ["/World/Switch", "/World/Switch/Ball"],
    );
  });

  test("a text copy of a binary scene keeps its arcs and variants as arcs", async () => {
    const text = await readFile(join(root, "scene/text-of-binary.usda"), "utf8");
    assert.match(text, /^#usda 1\.0\n/);
    assert.match(text, /prepend references = \[@\.\/assets\/tri\.usda@<\/Tri> \(offset = 5; scale = 1\)\]/);
    assert.match(text, /variantSet "look" = \{/);
    const layers = await read("scene/text-of-binary.usda", { view: "layers" });
    assert.deepEqual(
      layers.result.items.map((l) => l.path),
      (await read("scene/scene.usdc", { view: "layers" })).result.items.map((l) =>
        l.path.replace("scene.usdc", "text-of-binary.usda"),
      ),
    );
  });

  test("an unpacked copy reads what it needs from the package beside it", async () => {
    const answer = await copy("scene/scene.usdz", "scene/unpacked-again.usda", { format: "usda" });
    assert.deepEqual(answer.answer.result.warnings, [
      "The copy reads its layers and textures from scene/scene.usdz: keep the package beside it.",
    ]);
    const text = await readFile(join(root, "scene/unpacked-again.usda"), "utf8");
    assert.match(text, /@\.\/scene\.usdz\[layers\/lights\.usda\]@/);
  });

  test("a package's own layer does not hide a layer of the same name that it holds", async () => {
    await mkdir(join(root, "clash"), { recursive: true });
    await writeFile(
      join(root, "clash/base.usda"),
      '#usda 1.0\ndef Xform "Box"\n{\n    double3 xformOp:translate = (1, 2, 3)\n    uniform token[] xformOpOrder = ["xformOp:translate"]\n}\n',
    );
    const made = await copy("clash/base.usda", "clash/base.usdc", { format: "usdc" });
    assert.equal(made.ok, true, made.message);
    await writeFile(
      join(root, "clash/scene.usda"),
      '#usda 1.0\n(\n    subLayers = [@./base.usdc@]\n)\ndef Xform "Lamp"\n{\n}\n',
    );
    // Named after the output, the package's own layer would be base.usdc too.
    const answer = await copy("clash/scene.usda", "clash/base.usdz", { format: "usdz" });
    assert.equal(answer.ok, true, answer.message);
    const copied = await composedScene("clash/base.usdz");
    assert.deepEqual(Object.keys(copied).sort(), ["/Box", "/Lamp"]);
    assert.deepEqual(copied, await composedScene("clash/scene.usda"));
  });

  test("a combined copy in another folder names its files from there", async () => {
    const answer = await copy("scene/scene.usda", "elsewhere/deeper/flat.usda", {
      format: "usda",
      flatten: true,
    });
    assert.equal(answer.ok, true, answer.message);
    const text = await readFile(join(root, "elsewhere/deeper/flat.usda"), "utf8");
    assert.match(text, /asset texture = @\.\.\/\.\.\/scene\/textures\/albedo\.png@/);
    assert.deepEqual(
      await composedScene("elsewhere/deeper/flat.usda"),
      await composedScene("scene/scene.usda"),
    );
  });
});

describe("time samples of layers placed in time", () => {
  before(async () => {
    await mkdir(join(root, "timed"), { recursive: true });
    await writeFile(
      join(root, "timed/scene.usda"),
      '#usda 1.0\n(\n    subLayers = [@./later.usda@ (offset = 24; scale = 2)]\n)\ndef Xform "Box"\n{\n}\n',
    );
    await writeFile(
      join(root, "timed/later.usda"),
      '#usda 1.0\nover "Box"\n{\n    double3 xformOp:translate.timeSamples = {\n        0: (0, 0, 0),\n        12: (2, 0, 0),\n    }\n    uniform token[] xformOpOrder = ["xformOp:translate"]\n}\n',
    );
  });

  test("samples are read, and removed, at the times they play at", async () => {
    const query = { view: "samples", prim: "/Box", property: "xformOp:translate", limit: 16 };
    assert.deepEqual(await allPages("timed/scene.usda", query), [
      { time: 24, value: [0, 0, 0] },
      { time: 48, value: [2, 0, 0] },
    ]);
    const { revision } = await read("timed/scene.usda");
    const edits = [{ op: "remove_sample", prim: "/Box", property: "xformOp:translate", time: 48 }];
    const answer = await write({
      path: "timed/scene.usda",
      revision,
      output: "timed/scene.edits.usda",
      action: "edit",
      edits,
    });
    assert.equal(answer.ok, true, answer.message);
    assert.deepEqual(await allPages("timed/scene.edits.usda", query), [{ time: 24, value: [0, 0, 0] }]);
  });

  test("combined layers hold the samples at the scene's times", async () => {
    const answer = await copy("timed/scene.usda", "timed/flat.usda", { format: "usda", flatten: true });
    assert.equal(answer.ok, true, answer.message);
    const samples = await allPages("timed/flat.usda", {
      view: "samples",
      prim: "/Box",
      property: "xformOp:translate",
      limit: 16,
    });
    assert.deepEqual(samples, [
      { time: 24, value: [0, 0, 0] },
      { time: 48, value: [2, 0, 0] },
    ]);
    assert.deepEqual(await webModel("timed/flat.usda"), await webModel("timed/scene.usda"));
  });
});

// Names and bytes of a package's entries (packages store their files uncompressed).
function packageEntries(bytes) {
  const entries = new Map();
  for (let at = 0; bytes.readUInt32LE(at) === 0x04034b50; ) {
    const size = bytes.readUInt32LE(at + 18);
    const nameLength = bytes.readUInt16LE(at + 26);
    const start = at + 30 + nameLength + bytes.readUInt16LE(at + 28);
    const name = bytes.subarray(at + 30, at + 30 + nameLength).toString("utf8");
    entries.set(name, bytes.subarray(start, start + size));
    at = start + size;
  }
  return entries;
}

describe("packages made from a package", () => {
  const scene = paintedScene(quad("Mapped", uvSet("st", "(0, 0), (1, 0), (1, 1), (0, 1)")), [
    { input: "diffuseColor", name: "Albedo", file: "./textures/red.png" },
  ]);

  // The source package is made from loose files, then kept alone in a folder of its own, so
  // that its texture can be read only from inside it.
  before(async () => {
    await mkdir(join(root, "loose/textures"), { recursive: true });
    await writeFile(join(root, "loose/scene.usda"), scene);
    await writeFile(join(root, "loose/textures/red.png"), png);
    const made = await copy("loose/scene.usda", "loose/scene.usdz", { format: "usdz", flatten: true });
    assert.equal(made.ok, true, made.message);
    await mkdir(join(root, "packed"), { recursive: true });
    await writeFile(join(root, "packed/scene.usdz"), await readFile(join(root, "loose/scene.usdz")));
  });

  const cases = [
    // output, request
    ["packed/flat.usdz", { action: "convert", format: "usdz", flatten: true }],
    ["packed/mapped.asset.usdz", { action: "extract", prim: "/World/Mapped", format: "usdz" }],
    ["elsewhere/flat.usdz", { action: "convert", format: "usdz", flatten: true }],
  ];
  for (const [output, request] of cases) {
    test(`${request.action} to ${output} carries the packed texture`, async () => {
      const { revision } = await read("packed/scene.usdz");
      const answer = await write({ path: "packed/scene.usdz", revision, output, ...request });
      assert.equal(answer.ok, true, answer.message);
      assert.deepEqual(answer.answer.result.unsupported, []);
      const entries = packageEntries(await readFile(join(root, output)));
      assert.deepEqual(entries.get("textures/red.png"), png);
      // The copy's web model finds and embeds the image.
      const glb = `${output}.check.glb`;
      const { revision: copied } = await read(output);
      const model = await write({ path: output, revision: copied, output: glb, action: "to_glb" });
      assert.equal(model.ok, true, model.message);
      assert.deepEqual(model.answer.result.warnings, []);
      const doc = await new NodeIO().readBinary(new Uint8Array(await readFile(join(root, glb))));
      const [texture] = doc.getRoot().listTextures();
      assert.deepEqual(Buffer.from(texture.getImage()), png);
    });
  }

  test("a package nested in the source package is carried whole", async () => {
    await mkdir(join(root, "nested"), { recursive: true });
    const outer = await readFile(join(fixtures, "nested/outer.usdz"));
    await writeFile(join(root, "nested/outer.usdz"), outer);
    const { revision } = await read("nested/outer.usdz");
    const output = "nested/flat.usdz";
    const answer = await write({
      path: "nested/outer.usdz",
      revision,
      output,
      action: "convert",
      format: "usdz",
      flatten: true,
    });
    assert.equal(answer.ok, true, answer.message);
    const entries = packageEntries(await readFile(join(root, output)));
    assert.deepEqual(entries.get("inner.usdz"), packageEntries(outer).get("inner.usdz"));
    const inputs = await allPages(output, { view: "properties", prim: "/Root", limit: 32 });
    assert.equal(inputs.find((p) => p.name === "inputs:file").value, "./inner.usdz[textures/wood.png]");
  });
});

describe("a selection saved as USD", () => {
  const path = "scenes/materials/scene.usda";
  for (const [prim, format] of [
    ["/World/Strip", "usda"],
    ["/World/Other", "usdc"],
    ["/World", "usdz"],
  ]) {
    test(`${prim} as ${format}: the same objects and materials as its web model`, async () => {
      const { revision } = await read(path);
      const output = `scenes/materials/${prim.replaceAll("/", "_")}.asset.${format}`;
      const answer = await write({ path, revision, output, action: "extract", prim, format });
      assert.equal(answer.ok, true, answer.message);
      const glb = `scenes/materials/${prim.replaceAll("/", "_")}.direct.glb`;
      const direct = await write({ path, revision, output: glb, action: "extract", prim, format: "glb" });
      assert.equal(direct.ok, true, direct.message);
      const doc = await new NodeIO().readBinary(new Uint8Array(await readFile(join(root, glb))));
      assert.deepEqual(await webModel(output), shown(doc));
      // Every prim kept composes as in the scene.
      const source = await composedScene(path);
      for (const [primPath, composed] of Object.entries(await composedScene(output)))
        assert.deepEqual(composed, source[primPath], primPath);
    });
  }
});

describe("the same refusals as every output", () => {
  test("a stale revision, an existing output and a format that does not match write nothing", async () => {
    const { revision } = await read("scene/scene.usda");
    const request = {
      path: "scene/scene.usda",
      revision,
      output: "scene/once.usda",
      action: "convert",
      format: "usda",
      flatten: true,
    };
    const refusals = [
      [
        { revision: "0000000000000000" },
        409,
        "The scene changed since it was read. Refresh it and try again.",
      ],
      [{ format: "usdc" }, 400, "The output must end in .usdc."],
      [{ output: "scene/scene.usda" }, 400, "The output must be another file than the scene."],
      [{ output: "scene/layers/lights.usda" }, 400, "The scene reads scene/layers/lights.usda itself."],
      [
        { action: "extract", prim: "/World/Tri", output: "scene/once.usdc", format: "usda" },
        400,
        "The output must end in .usda.",
      ],
    ];
    for (const [change, status, message] of refusals) {
      const answer = await write({ ...request, ...change });
      assert.deepEqual([answer.status, answer.message], [status, message]);
    }
    assert.equal(await exists("scene/once.usda"), false);
    const first = await write(request);
    assert.equal(first.ok, true, first.message);
    const again = await write(request);
    assert.deepEqual(
      [again.status, again.message],
      [409, "scene/once.usda already exists. Choose another name."],
    );
    const replaced = await write({ ...request, outputRevision: first.answer.outputRevision });
    assert.equal(replaced.ok, true, replaced.message);
  });
});
