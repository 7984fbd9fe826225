// Versions, arm adoption and assets as the project page reads them: ISO times, whole messages,
// edits kept before a restore or adoption, assets by folder, adding by kind, and a model's facts.
import assert from "node:assert/strict";
import { mkdir, symlink, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, test } from "node:test";
import { Document, NodeIO } from "@gltf-transform/core";
import { agentForFile, createProject, tempDir, waitFor } from "./helpers.ts";

const agent = agentForFile();

async function startRun(projectId: string, prompt: string): Promise<string> {
  const answer = await agent.call("POST", "/runs", {
    prompt,
    projectId,
    engine: "pi",
  });
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
  return answer.body.runId;
}

// A wait, not a time limit: a busy machine only makes it longer.
const finished = (runId: string) =>
  waitFor(async () => {
    const { state } = (await agent.call("GET", `/runs/${runId}`)).body;
    return ["completed", "failed", "cancelled"].includes(state) ? state : undefined;
  }, 60_000);

describe("versions", () => {
  test("a run's version holds its whole prompt, its time as ISO text and no trailers", async () => {
    const { id } = await createProject(agent, "Versions");
    await finished(await startRun(id, "Add a door\n\nMake it red. [cancel]"));
    const [latest] = (await agent.call("GET", `/projects/${id}/history`)).body;
    assert.equal(latest.message, "Add a door\n\nMake it red. [cancel]");
    assert.equal(latest.engine, "pi");
    assert.equal(new Date(latest.at).toISOString(), latest.at);
    assert.ok(Math.abs(Date.parse(latest.at) - Date.now()) < 60_000);
  });

  test("no restore while a run works on the project; saved edits survive a restore", async () => {
    const { id } = await createProject(agent, "Restore");
    const [created] = (await agent.call("GET", `/projects/${id}/history`)).body;
    const run = await startRun(id, "Take a while [slow]");
    const refused = await agent.call("POST", `/projects/${id}/history/${created.sha}/restore`);
    assert.equal(refused.status, 409);
    await agent.call("POST", `/runs/${run}/cancel`);
    await finished(run);

    await agent.call("PUT", `/projects/${id}/file`, {
      path: "mine.txt",
      content: "my edit",
    });
    const history = (await agent.call("GET", `/projects/${id}/history`)).body;
    assert.deepEqual((await agent.call("POST", `/projects/${id}/history/${history[0].sha}/restore`)).body, {
      changed: true,
    });
    const after = (await agent.call("GET", `/projects/${id}/history`)).body;
    const kept = after.find((version: { message: string }) => version.message.startsWith("Saved edits"));
    assert.ok(kept, "the saved edit is a version of its own");
    const back = await agent.call("POST", `/projects/${id}/history/${kept.sha}/restore`);
    assert.deepEqual(back.body, { changed: true });
    assert.equal((await agent.call("GET", `/projects/${id}/file?path=mine.txt`)).body.content, "my edit");
  });
});

describe("adopting an arm", () => {
  test("an unfinished arm is refused; a finished one is adopted as a version, after the saved edits", async () => {
    const { id } = await createProject(agent, "Adopt");
    const fanout = (prompt: string) =>
      agent.call("POST", `/projects/${id}/fanout`, {
        prompt,
        arms: [{ label: "Arm", engine: "pi" }],
        budget: {},
      });
    const slow = (await fanout("Take a while [slow]")).body.arms[0];
    const [working] = (await agent.call("GET", `/projects/${id}/arms`)).body;
    assert.equal((await agent.call("POST", `/projects/${id}/arms/${working.id}/adopt`)).status, 409);
    await agent.call("DELETE", `/projects/${id}/arms/${working.id}`);
    await finished(slow.runId);

    const planned = (await fanout("Plan it [cancel]")).body.arms[0];
    await finished(planned.runId);
    const [arm] = (await agent.call("GET", `/projects/${id}/arms`)).body;
    await agent.call("PUT", `/projects/${id}/file`, {
      path: "mine.txt",
      content: "my edit",
    });
    const adopted = await agent.call("POST", `/projects/${id}/arms/${arm.id}/adopt`);
    assert.deepEqual(adopted.body, {
      adopted: [{ kind: "added", path: "notes/plan.md" }],
    });
    const history = (await agent.call("GET", `/projects/${id}/history`)).body;
    assert.equal(history[0].message, 'Adopt the arm "Arm"');
    assert.deepEqual((await agent.call("GET", `/projects/${id}/history/${history[0].sha}`)).body, [
      { kind: "added", path: "notes/plan.md" },
    ]);
    assert.match(history[1].message, /^Saved edits/);
  });
});

/** A GLB with one skin of 24 joints, a mesh with two morph targets and one 1.5-second clip. */
async function skinnedModel(): Promise<Uint8Array> {
  const document = new Document();
  const buffer = document.createBuffer();
  const joints = Array.from({ length: 24 }, (_, index) => document.createNode(`joint-${index}`));
  for (let index = 1; index < joints.length; index++) joints[index - 1].addChild(joints[index]);
  const skin = document.createSkin("rig");
  for (const joint of joints) skin.addJoint(joint);
  const position = (values: number[]) =>
    document.createAccessor().setType("VEC3").setArray(new Float32Array(values)).setBuffer(buffer);
  const primitive = document
    .createPrimitive()
    .setAttribute("POSITION", position([0, 0, 0, 1, 0, 0, 0, 1, 0]))
    .addTarget(
      document.createPrimitiveTarget().setAttribute("POSITION", position([0, 0, 0, 0, 0, 0, 0, 0, 1])),
    )
    .addTarget(
      document.createPrimitiveTarget().setAttribute("POSITION", position([0, 0, 1, 0, 0, 0, 0, 0, 0])),
    );
  const mesh = document.createMesh("body").addPrimitive(primitive);
  document
    .createScene()
    .addChild(joints[0])
    .addChild(document.createNode("body").setMesh(mesh).setSkin(skin));
  const input = document
    .createAccessor()
    .setType("SCALAR")
    .setArray(new Float32Array([0, 0.5, 1.5]))
    .setBuffer(buffer);
  const output = document
    .createAccessor()
    .setType("VEC4")
    .setArray(new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1]))
    .setBuffer(buffer);
  const sampler = document.createAnimationSampler().setInput(input).setOutput(output);
  const channel = document
    .createAnimationChannel()
    .setTargetNode(joints[1])
    .setTargetPath("rotation")
    .setSampler(sampler);
  document.createAnimation("wave").addSampler(sampler).addChannel(channel);
  return new NodeIO().writeBinary(document);
}

/**
 * A .gltf whose mesh is Draco-compressed (its bytes are never there: the facts must not need them),
 * with a two-joint skin, three morph targets over two primitives and one clip whose key times are
 * 0, 1.75 and 0.5 held inline.
 */
function compressedManifest({
  extensionsRequired,
  inputMax = [2.25],
  inputView = { buffer: 0, byteLength: 12 },
  clipName = "wave",
}: {
  extensionsRequired: string[];
  inputMax?: number[] | null;
  inputView?: Record<string, unknown>;
  clipName?: string | null;
}): Record<string, unknown> {
  const times = Buffer.from(new Float32Array([0, 1.75, 0.5]).buffer).toString("base64");
  const draco = { KHR_draco_mesh_compression: { bufferView: 1, attributes: { POSITION: 0 } } };
  const position = { count: 4, type: "VEC3", componentType: 5126, min: [0, 0, 0], max: [1, 1, 1] };
  return {
    asset: { version: "2.0" },
    extensionsUsed: [...extensionsRequired, "KHR_draco_mesh_compression"],
    extensionsRequired,
    buffers: [
      { byteLength: 12, uri: `data:application/octet-stream;base64,${times}` },
      { byteLength: 64, uri: "mesh.bin" },
    ],
    bufferViews: [inputView, { buffer: 1, byteLength: 64 }],
    accessors: [
      position,
      position,
      {
        bufferView: 0,
        count: 3,
        type: "SCALAR",
        componentType: 5126,
        min: [0],
        ...(inputMax === null ? {} : { max: inputMax }),
      },
      { count: 3, type: "VEC4", componentType: 5126 },
    ],
    images: [{ uri: "skin.ktx2", mimeType: "image/ktx2" }],
    meshes: [
      {
        primitives: [
          { attributes: { POSITION: 0 }, targets: [{ POSITION: 1 }], extensions: draco },
          {
            attributes: { POSITION: 0 },
            targets: [{ POSITION: 1 }, { POSITION: 1 }, { POSITION: 1 }],
            extensions: draco,
          },
        ],
      },
    ],
    nodes: [{ children: [1] }, {}, { mesh: 0, skin: 0 }],
    skins: [{ joints: [0, 1] }],
    animations: [
      {
        ...(clipName === null ? {} : { name: clipName }),
        samplers: [{ input: 2, output: 3 }],
        channels: [{ sampler: 0, target: { node: 1, path: "rotation" } }],
      },
    ],
  };
}

describe("assets", () => {
  test("the list names the folders and what engine files are", async () => {
    const { id } = await createProject(agent, "Asset list");
    await agent.call("PUT", `/projects/${id}/file`, {
      path: "Assets/Door.prefab",
      content: "%YAML",
    });
    const list = (await agent.call("GET", `/projects/${id}/assets`)).body;
    assert.deepEqual(list.folders, {
      model: "public/models",
      image: "public/images",
      audio: "public/sound",
    });
    const prefab = list.assets.find((asset: { path: string }) => asset.path === "Assets/Door.prefab");
    assert.equal(prefab.kind, "engine");
    assert.equal(prefab.what, "Unity prefab");
  });

  test("adding copies regular files of a known kind into their folder, and refuses the rest", async () => {
    const { id } = await createProject(agent, "Asset add");
    const folder = await tempDir();
    await writeFile(join(folder, "hero.glb"), await skinnedModel());
    await writeFile(join(folder, "hit.mp3"), Buffer.from([1, 2, 3]));
    await writeFile(join(folder, "notes.txt"), "x");
    await mkdir(join(folder, "dir.png"));
    await symlink(join(folder, "hero.glb"), join(folder, "link.glb"));
    const add = (path: string) => agent.call("POST", `/projects/${id}/assets`, { path });
    assert.deepEqual((await add(join(folder, "hero.glb"))).body, {
      path: "public/models/hero.glb",
    });
    assert.deepEqual((await add(join(folder, "hit.mp3"))).body, {
      path: "public/sound/hit.mp3",
    });
    for (const refused of ["notes.txt", "dir.png", "link.glb", "missing.png"]) {
      assert.equal((await add(join(folder, refused))).status, 400, refused);
    }
    assert.equal((await add("relative.png")).status, 400);
  });

  test("a glTF model's rig, morph targets and clips", async () => {
    const { id } = await createProject(agent, "Model facts");
    const folder = await tempDir();
    await writeFile(join(folder, "hero.glb"), await skinnedModel());
    await agent.call("POST", `/projects/${id}/assets`, {
      path: join(folder, "hero.glb"),
    });
    const facts = await agent.call("GET", `/projects/${id}/assets/model?path=public%2Fmodels%2Fhero.glb`);
    assert.deepEqual(facts.body, {
      skins: 1,
      joints: 24,
      morphTargets: 2,
      animations: [{ name: "wave", duration: 1.5 }],
    });
    await agent.call("PUT", `/projects/${id}/file`, {
      path: "broken.glb",
      content: "not a model",
    });
    assert.equal((await agent.call("GET", `/projects/${id}/assets/model?path=broken.glb`)).status, 400);
    assert.equal((await agent.call("GET", `/projects/${id}/assets/model?path=none.glb`)).status, 404);
    // A .gltf naming a buffer outside the project is refused, not read.
    await agent.call("PUT", `/projects/${id}/file`, {
      path: "outside.gltf",
      content: JSON.stringify({
        asset: { version: "2.0" },
        buffers: [{ uri: "../../../etc/passwd", byteLength: 4 }],
      }),
    });
    assert.equal((await agent.call("GET", `/projects/${id}/assets/model?path=outside.gltf`)).status, 400);
  });

  test("a model whose geometry or textures are compressed gives its facts without decoding", async () => {
    const { id } = await createProject(agent, "Compressed facts");
    const cases: [string, Record<string, unknown>, unknown][] = [
      [
        "Draco geometry, key times declared",
        compressedManifest({ extensionsRequired: ["KHR_draco_mesh_compression"] }),
        [{ name: "wave", duration: 2.25 }],
      ],
      [
        "meshopt key times without a maximum: the length needs decoding",
        compressedManifest({
          extensionsRequired: ["EXT_meshopt_compression"],
          inputMax: null,
          inputView: { buffer: 0, byteLength: 12, extensions: { EXT_meshopt_compression: {} } },
        }),
        [{ name: "wave", duration: null }],
      ],
      [
        "KTX2 textures, plain key times without a maximum read from the buffer",
        compressedManifest({ extensionsRequired: ["KHR_texture_basisu"], inputMax: null }),
        [{ name: "wave", duration: 1.75 }],
      ],
      [
        "an extension nobody knows, unnamed clip",
        compressedManifest({ extensionsRequired: ["VENDOR_unknown"], clipName: null }),
        [{ name: "Clip 1", duration: 2.25 }],
      ],
    ];
    for (const [name, manifest, animations] of cases) {
      await agent.call("PUT", `/projects/${id}/file`, { path: "m.gltf", content: JSON.stringify(manifest) });
      const facts = await agent.call("GET", `/projects/${id}/assets/model?path=m.gltf`);
      assert.deepEqual(facts.body, { skins: 1, joints: 2, morphTargets: 3, animations }, name);
    }
  });
});
