// The USD runtime's answers: each view of the test scenes in their text, binary and packaged
// forms, edit layers read back through composition, and the refusals that protect files.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, readFile, rm, stat, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, test } from "node:test";
import { createRequire } from "node:module";
import { promisify } from "node:util";
import { allPages, fixtures, read, root, runtime, useRuntimeProject, write } from "./project.mjs";

const validator = createRequire(import.meta.url)("../../../standins/node_modules/gltf-validator");

const execFileAsync = promisify(execFile);
const forms = ["scene.usda", "scene.usdc", "scene.usdz"];
useRuntimeProject();

describe("views in every form", () => {
  for (const form of forms) {
    test(`transforms/${form}: summary, prims, properties, layers`, async () => {
      const path = `scenes/transforms/${form}`;
      const summary = await read(path);
      assert.match(summary.revision, /^[0-9a-f]{16}$/);
      assert.equal(summary.result.upAxis, "Y");
      assert.equal(summary.result.metersPerUnit, 1);
      assert.equal(summary.result.startTimeCode, 5);
      const prims = await allPages(path, {
        view: "prims",
        revision: summary.revision,
        limit: 2,
      });
      assert.deepEqual(prims.slice(0, 4), [
        { path: "/World", type: "Xform" },
        { path: "/World/A", type: "Mesh" },
        { path: "/World/B", type: "Mesh" },
        { path: "/World/C", type: "Mesh" },
      ]);
      const properties = await allPages(path, {
        view: "properties",
        prim: "/World/B",
        limit: 1,
      });
      const orient = properties.find((p) => p.name === "xformOp:orient");
      assert.equal(orient.kind, "attribute");
      assert.equal(orient.type, "quatf");
      // Quaternions come x, y, z, w.
      assert.deepEqual(
        orient.value.map((v) => Math.round(v * 1e4) / 1e4),
        [0, 0, 0.7071, 0.7071],
      );
      const layers = await read(path, { view: "layers" });
      assert.equal(layers.result.items[0].path, path);
    });

    test(`variants/${form}: the composed selection and its choices`, async () => {
      const path = `scenes/variants/${form}`;
      const { result } = await read(path, {
        view: "variants",
        prim: "/World/Thing",
      });
      assert.deepEqual(result.items, [{ name: "size", selection: "large", choices: ["large", "small"] }]);
    });
  }

  test("samples page by 16 and mark the scene animated", async () => {
    const files = await runtime.ok({
      op: "files",
      root,
      path: "scene/scene.usda",
    });
    assert.equal(files.animated, true);
    const still = await runtime.ok({
      op: "files",
      root,
      path: "scenes/variants/scene.usdz",
    });
    assert.equal(still.animated, false);
    const samples = await read("scene/scene.usda", {
      view: "samples",
      prim: "/World",
      property: "xformOp:translate",
    });
    assert.deepEqual(samples.result.items, [
      { time: 1, value: [0, 0, 0] },
      { time: 24, value: [0, 0, 3.25] },
    ]);
  });
});

describe("refusals", () => {
  const cases = [
    ["a path leaving the project", { op: "files", path: "../x.usda" }, 400],
    ["an absolute path", { op: "files", path: "/etc/passwd" }, 400],
    ["a missing file", { op: "files", path: "nothing.usda" }, 404],
    ["an unknown view", { op: "read", path: "scene/scene.usda", query: { view: "bones" } }, 400],
    [
      "a cursor it never gave",
      {
        op: "read",
        path: "scene/scene.usda",
        query: { view: "prims", cursor: "x" },
      },
      400,
    ],
    [
      "a stale revision",
      {
        op: "read",
        path: "scene/scene.usda",
        query: { view: "prims", revision: "0" },
      },
      409,
    ],
    [
      "an unknown prim",
      {
        op: "read",
        path: "scene/scene.usda",
        query: { view: "properties", prim: "/Nope" },
      },
      404,
    ],
  ];
  for (const [name, request, status] of cases) {
    test(name, async () => {
      const answer = await runtime.send({ root, ...request });
      assert.equal(answer.ok, false);
      assert.equal(answer.status, status);
    });
  }

  test("a line that is not JSON answers an error and the runtime goes on", async () => {
    assert.equal((await runtime.send("{not json")).status, 400);
    assert.ok((await read("scene/scene.usda")).revision);
  });
});

describe("revisions", () => {
  test("a file changed behind the runtime's back is read again, at the same size and modification time", async () => {
    const path = "stamped/scene.usda";
    const file = join(root, path);
    const scene = (x) =>
      `#usda 1.0\n\ndef Xform "World"\n{\n    double3 xformOp:translate = (${x}, 0, 0)\n    uniform token[] xformOpOrder = ["xformOp:translate"]\n}\n`;
    const translation = async () =>
      (await allPages(path, { view: "properties", prim: "/World" })).find((p) => p.name === "xformOp:translate")
        ?.value;
    await mkdir(join(root, "stamped"), { recursive: true });
    await writeFile(file, scene(1));
    // Old enough for the file system's word on it to be trusted: unchanged, it is not read again.
    await new Promise((done) => setTimeout(done, 1100));
    const first = await read(path);
    assert.equal((await read(path)).revision, first.revision);
    // As a tool that keeps a file's modification time does: to the nanosecond.
    const rewrite = async (x) => {
      const { mtimeNs } = await stat(file, { bigint: true });
      await execFileAsync("touch", ["-m", "-r", file, `${file}.times`]);
      await writeFile(file, scene(x));
      await execFileAsync("touch", ["-m", "-r", `${file}.times`, file]);
      assert.equal((await stat(file, { bigint: true })).mtimeNs, mtimeNs);
    };
    await rewrite(2);
    const second = await read(path);
    assert.notEqual(second.revision, first.revision);
    assert.deepEqual(await translation(), [2, 0, 0]);
    // Again at once, while the file's times are too recent to vouch for it.
    await rewrite(3);
    assert.notEqual((await read(path)).revision, second.revision);
    assert.deepEqual(await translation(), [3, 0, 0]);
  });
});

describe("edit layers", () => {
  const source = "scenes/transforms/scene.usda";
  const output = "scenes/transforms/scene.edits.usda";

  test("every kind of edit is written over the scene and composed back", async () => {
    const { revision } = await read(source);
    const edits = [
      {
        op: "transform",
        prim: "/World/A",
        translation: [1, 2, 3],
        quaternion: [0, 0.7071068, 0, 0.7071068],
        scale: [2, 2, 2],
      },
      { op: "transform", prim: "/World/B", translation: [0, 1, 0], time: 10 },
      { op: "visibility", prim: "/World/C", value: "invisible" },
      {
        op: "set_attribute",
        prim: "/World",
        property: "xformOp:translate",
        value: [4, 5, 6],
      },
    ];
    const answer = await write({
      path: source,
      revision,
      output,
      action: "edit",
      edits,
    });
    assert.equal(answer.ok, true, answer.message);
    assert.equal(answer.answer.output, output);
    assert.match(answer.answer.outputRevision, /^[0-9a-f]{16}$/);
    assert.equal(answer.answer.bytes, (await readFile(join(root, output))).length);

    const value = async (prim, name) =>
      (await allPages(output, { view: "properties", prim })).find((p) => p.name === name)?.value;
    assert.deepEqual(await value("/World/A", "xformOp:translate:quillmoor"), [1, 2, 3]);
    assert.deepEqual(await value("/World/A", "xformOp:scale:quillmoor"), [2, 2, 2]);
    assert.deepEqual(await value("/World/A", "xformOpOrder"), [
      "xformOp:rotateZYX",
      "xformOp:translate:quillmoor",
      "xformOp:orient:quillmoor",
      "xformOp:scale:quillmoor",
    ]);
    assert.equal(await value("/World/C", "visibility"), "invisible");
    assert.deepEqual(await value("/World", "xformOp:translate"), [4, 5, 6]);
    const samples = await read(output, {
      view: "samples",
      prim: "/World/B",
      property: "xformOp:translate:quillmoor",
    });
    assert.deepEqual(samples.result.items, [{ time: 10, value: [0, 1, 0] }]);
    // The source is untouched.
    assert.equal((await read(source)).revision, revision);
  });

  test("a variant choice is saved and composed back", async () => {
    const path = "scenes/variants/scene.usda";
    const { revision } = await read(path);
    const answer = await write({
      path,
      revision,
      output: "scenes/variants/scene.edits.usda",
      action: "edit",
      edits: [
        {
          op: "variant",
          prim: "/World/Thing",
          set: "size",
          selection: "small",
        },
      ],
    });
    assert.equal(answer.ok, true, answer.message);
    const { result } = await read("scenes/variants/scene.edits.usda", {
      view: "variants",
      prim: "/World/Thing",
    });
    assert.equal(result.items[0].selection, "small");
  });

  test("an existing output is replaced only when its revision is named", async () => {
    const path = "scene/scene.usda";
    const { revision } = await read(path);
    const request = {
      path,
      revision,
      output: "scene/taken.usda",
      action: "edit",
      edits: [{ op: "visibility", prim: "/World", value: "invisible" }],
    };
    await writeFile(join(root, "scene/taken.usda"), "#usda 1.0\n");
    const refused = await write(request);
    assert.equal(refused.status, 409);
    assert.equal(refused.message, "scene/taken.usda already exists. Choose another name.");
    assert.equal(await readFile(join(root, "scene/taken.usda"), "utf8"), "#usda 1.0\n");
    const wrongName = await write({
      ...request,
      outputRevision: "0000000000000000",
    });
    assert.equal(wrongName.status, 409);

    await rm(join(root, "scene/taken.usda"));
    const first = await write(request);
    assert.equal(first.ok, true);
    const second = await write({
      ...request,
      outputRevision: first.answer.outputRevision,
    });
    assert.equal(second.ok, true);
  });

  const refusals = [
    ["a stale revision", { revision: "0" }, 409],
    ["an output that is the scene", { output: "scene/scene.usda" }, 400],
    ["an output that is not text USD", { output: "scene/scene.edits.usdc" }, 400],
    ["an output leaving the project", { output: "../outside.usda" }, 400],
    ["an unknown prim", { edits: [{ op: "visibility", prim: "/Nope", value: "invisible" }] }, 400],
    ["an unknown edit", { edits: [{ op: "explode", prim: "/World" }] }, 400],
    ["a bad visibility", { edits: [{ op: "visibility", prim: "/World", value: "hidden" }] }, 400],
    [
      "a property name that is not one",
      {
        edits: [{ op: "set_attribute", prim: "/World", property: "a b", value: 1 }],
      },
      400,
    ],
    [
      "a sample that is not there",
      {
        edits: [
          {
            op: "remove_sample",
            prim: "/World",
            property: "xformOp:translate",
            time: 7,
          },
        ],
      },
      400,
    ],
    [
      "129 edits",
      {
        edits: Array(129).fill({
          op: "visibility",
          prim: "/World",
          value: "invisible",
        }),
      },
      400,
    ],
    ["a conversion without a format", { action: "convert", output: "scene/scene.converted.usdc" }, 400],
    ["a web model that is not .glb", { action: "to_glb", output: "scene/scene.usda.gltf" }, 400],
    ["a web model over the scene", { action: "to_glb", output: "scene/scene.usda" }, 400],
  ];
  for (const [name, change, status] of refusals) {
    test(`refuses ${name}`, async () => {
      const { revision } = await read("scene/scene.usda");
      const answer = await write({
        path: "scene/scene.usda",
        revision,
        output: "scene/refused.usda",
        action: "edit",
        edits: [{ op: "visibility", prim: "/World", value: "invisible" }],
        ...change,
      });
      assert.equal(answer.ok, false);
      assert.equal(answer.status, status, answer.message);
    });
  }

  // Opened on its own the edit layer is the scene's root, and a scene takes its axis, units and
  // timing from its root layer alone.
  const facts = [
    ["metres, Y up, read at time 5", "scenes/transforms/scene.usda"],
    ["centimetres, Z up, frames 1 to 24", "scene/scene.usda"],
    ["no metadata: the fallbacks", "scenes/empty/scene.usda"],
    ["the package form", "scenes/variants/scene.usdz"],
  ];
  for (const [name, path] of facts) {
    test(`an edit layer keeps the scene's facts: ${name}`, async () => {
      const source = await read(path);
      const output = path.replace(/\.usd[az]?$/, ".facts.usda");
      const edits = [{ op: "visibility", prim: "/World", value: "inherited" }];
      const answer = await write({
        path,
        revision: source.revision,
        output,
        action: "edit",
        edits,
      });
      assert.equal(answer.ok, true, answer.message);
      const layer = await read(output);
      assert.deepEqual(layer.result, source.result);
    });
  }

  test("values are read at the source's start time through the edit layer", async () => {
    const path = "scenes/transforms/scene.usda";
    const { revision } = await read(path);
    const output = "scenes/transforms/timed.edits.usda";
    const edits = [{ op: "visibility", prim: "/World/C", value: "invisible" }];
    assert.equal(
      (await write({ path, revision, output, action: "edit", edits })).ok,
      true,
    );
    const translation = async (file) =>
      (await allPages(file, { view: "properties", prim: "/World/G" })).find(
        (p) => p.name === "xformOp:translate",
      ).value;
    assert.deepEqual(await translation(path), [5, 0, 0]);
    assert.deepEqual(await translation(output), [5, 0, 0]);
  });

  test("removing a sample keeps the others", async () => {
    const { revision } = await read("scene/scene.usda");
    const answer = await write({
      path: "scene/scene.usda",
      revision,
      output: "scene/fewer.usda",
      action: "edit",
      edits: [
        {
          op: "remove_sample",
          prim: "/World",
          property: "xformOp:translate",
          time: 24,
        },
      ],
    });
    assert.equal(answer.ok, true, answer.message);
    const samples = await read("scene/fewer.usda", {
      view: "samples",
      prim: "/World",
      property: "xformOp:translate",
    });
    assert.deepEqual(samples.result.items, [{ time: 1, value: [0, 0, 0] }]);
  });
});

/** The JSON chunk of a GLB, after checking the container's header and chunk lengths. */
function glbJson(bytes) {
  assert.equal(bytes.readUInt32LE(0), 0x46546c67);
  assert.equal(bytes.readUInt32LE(4), 2);
  assert.equal(bytes.readUInt32LE(8), bytes.length);
  const length = bytes.readUInt32LE(12);
  return JSON.parse(bytes.subarray(20, 20 + length).toString("utf8"));
}

describe("web models", () => {
  // Prims whose geometry cannot be read are left out with a warning naming them; textures that
  // are not there are reported and their materials keep their colours.
  const scenes = [
    ["transforms", [], []],
    ["meshes", ["/World/Broken"], []],
    [
      "materials",
      [],
      [
        "/World/Looks/Preview: the texture albedo.png could not be read; the material shows its constant colour",
      ],
    ],
  ];
  for (const [name, leftOut, unsupported] of scenes) {
    for (const form of forms) {
      test(`${name}/${form}: a valid GLB with a node per placed prim, named by its path`, async () => {
        const path = `scenes/${name}/${form}`;
        const expected = JSON.parse(await readFile(join(fixtures, "scenes", name, "expected.json"), "utf8"));
        const { revision } = await read(path);
        const output = `scenes/${name}/${form}.web.glb`;
        const answer = await write({
          path,
          revision,
          output,
          action: "to_glb",
        });
        assert.equal(answer.ok, true, answer.message);
        const bytes = await readFile(join(root, output));
        assert.equal(answer.answer.bytes, bytes.length);
        const report = await validator.validateBytes(new Uint8Array(bytes));
        assert.equal(report.issues.numErrors, 0, JSON.stringify(report.issues.messages.slice(0, 5)));
        const gltf = glbJson(bytes);
        const names = gltf.nodes.map((node) => node.name);
        const placed = expected.meta.instances.map((instance) => instance.path);
        assert.deepEqual(
          names,
          placed.filter((path) => !leftOut.includes(path)),
        );
        for (const path of leftOut)
          assert.ok(answer.answer.result.warnings.some((warning) => warning.includes(path)));
        const notes = [...answer.answer.result.warnings, ...answer.answer.result.unsupported];
        for (const note of unsupported)
          assert.ok(notes.includes(note), `${note} in ${JSON.stringify(notes)}`);
        for (const node of gltf.nodes) assert.equal(node.extras.quillmoor.usdPrimPath, node.name);
        assert.ok(Array.isArray(answer.answer.result.warnings));
      });
    }
  }

  test("a glTF model is read for its revision alone; bytes that are no model are refused", async () => {
    await writeFile(join(root, "scene/car.glb"), "glTF model bytes");
    const summary = await read("scene/car.glb");
    assert.match(summary.revision, /^[0-9a-f]{16}$/);
    assert.deepEqual(summary.result, {});
    const view = await runtime.send({ op: "read", root, path: "scene/car.glb", query: { view: "prims" } });
    assert.equal(view.status, 400);
    const missing = await runtime.send({ op: "read", root, path: "scene/gone.glb", query: {} });
    assert.equal(missing.status, 404);
    const answer = await write({
      path: "scene/car.glb",
      revision: summary.revision,
      output: "scene/car.usdc",
      action: "from_gltf",
      format: "usdc",
      flatten: false,
    });
    assert.equal(answer.status, 422);
    assert.match(answer.message, /^The glTF model cannot be read: /);
  });

  test("an empty scene makes a valid GLB without nodes", async () => {
    const { revision } = await read("scenes/empty/scene.usda");
    const answer = await write({
      path: "scenes/empty/scene.usda",
      revision,
      output: "scenes/empty/web.glb",
      action: "to_glb",
    });
    assert.equal(answer.ok, true, answer.message);
    const bytes = await readFile(join(root, "scenes/empty/web.glb"));
    assert.equal((await validator.validateBytes(new Uint8Array(bytes))).issues.numErrors, 0);
    assert.equal(glbJson(bytes).nodes, undefined);
  });

  test("a second export to the same GLB needs the first one's revision", async () => {
    const path = "scenes/meshes/scene.usda";
    const { revision } = await read(path);
    const request = {
      path,
      revision,
      output: "scenes/meshes/again.glb",
      action: "to_glb",
    };
    const first = await write(request);
    assert.equal(first.ok, true, first.message);
    const refused = await write(request);
    assert.equal(refused.status, 409);
    assert.equal(refused.message, "scenes/meshes/again.glb already exists. Choose another name.");
    const replaced = await write({
      ...request,
      outputRevision: first.answer.outputRevision,
    });
    assert.equal(replaced.ok, true, replaced.message);
  });
});
