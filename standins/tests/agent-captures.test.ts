// Captures and the project picture; the `[xr-check]` run, its verification and the baseline it saves.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { CaptureStore, MAX_PICTURE_BYTES, PICTURE_INTERVAL_MS, pictureBytes } from "../agent/captures.ts";
import { replayFrames, sceneSnapshot } from "../preview/xr-session.js";
import { sceneFromJsx } from "../preview/scene.ts";
import { agentForFile, isTerminalState, readStream, tempDir, type TestAgent } from "./helpers.ts";

const agent = agentForFile();

const JPEG = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3]);
const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 9]);
const dataUrl = (type: string, bytes: Buffer) => `data:${type};base64,${bytes.toString("base64")}`;

async function newProject(a: TestAgent = agent): Promise<string> {
  const answer = await a.call("POST", "/projects", { name: "Captures", template: "react-xr-developer" });
  assert.equal(answer.status, 200);
  return answer.body.id;
}

describe("captures", () => {
  test("keeps, lists, serves and removes a capture by its exact name", async () => {
    const id = await newProject();
    assert.deepEqual((await agent.call("GET", `/projects/${id}/captures`)).body, { captures: [] });
    assert.equal(
      (await agent.call("POST", `/projects/${id}/captures`, { jpeg: dataUrl("image/jpeg", JPEG) })).status,
      204,
    );
    const [capture] = (await agent.call("GET", `/projects/${id}/captures`)).body.captures;
    assert.equal(capture.bytes, JPEG.length);
    assert.ok(!Number.isNaN(Date.parse(capture.at)));
    const image = await fetch(`${agent.url}/projects/${id}/captures/${capture.name}`, {
      headers: { authorization: `Bearer ${agent.token}` },
    });
    assert.equal(image.headers.get("content-type"), "image/jpeg");
    assert.deepEqual(Buffer.from(await image.arrayBuffer()), JPEG);
    for (const name of [capture.name.toUpperCase(), `${capture.name}x`, "..%2Fsecret.jpg", "capture-1.jpg"]) {
      assert.equal((await agent.call("GET", `/projects/${id}/captures/${name}`)).status, 404, name);
      assert.equal((await agent.call("DELETE", `/projects/${id}/captures/${name}`)).status, 404, name);
    }
    assert.equal((await agent.call("DELETE", `/projects/${id}/captures/${capture.name}`)).status, 204);
    assert.equal((await agent.call("DELETE", `/projects/${id}/captures/${capture.name}`)).status, 404);
    assert.deepEqual((await agent.call("GET", `/projects/${id}/captures`)).body, { captures: [] });
  });

  test("checks pictures by their decoded bytes, not the type they claim", async () => {
    const id = await newProject();
    const cases: [string, unknown, number][] = [
      ["a PNG called JPEG", { jpeg: dataUrl("image/jpeg", PNG) }, 400],
      ["no data URL", { jpeg: "https://example.com/a.jpg" }, 400],
      ["not base64", { jpeg: "data:image/jpeg,%FF%D8%FF" }, 400],
      ["no picture", {}, 400],
      ["a JPEG called text", { jpeg: dataUrl("text/plain", JPEG) }, 204],
    ];
    for (const [label, body, status] of cases) {
      assert.equal((await agent.call("POST", `/projects/${id}/captures`, body)).status, status, label);
    }
    const cover = await agent.call("POST", `/projects/${id}/cover`, { png: dataUrl("image/png", JPEG) });
    assert.equal(cover.status, 400);
    assert.equal(cover.body.error, "the picture is not a PNG image");
  });

  test("refuses a picture over its limit (16 MiB) with 413, by its length and by its bytes", () => {
    assert.equal(MAX_PICTURE_BYTES, 16 * 1024 * 1024);
    const limit = 1024 * 1024;
    const picture = (size: number) =>
      dataUrl("image/jpeg", Buffer.concat([JPEG, Buffer.alloc(size - JPEG.length)]));
    assert.equal(pictureBytes(picture(limit), "JPEG", limit).length, limit);
    const refused = { status: 413, message: "the picture is larger than 1 MiB" };
    assert.throws(() => pictureBytes(picture(limit + 1), "JPEG", limit), refused);
    assert.throws(() => pictureBytes(picture(limit + 3), "JPEG", limit), refused);
  });

  test("the project picture: none at first, set, then not again within ten seconds", async () => {
    const id = await newProject();
    assert.equal((await agent.call("GET", `/projects/${id}/cover`)).status, 404);
    assert.equal(
      (await agent.call("POST", `/projects/${id}/cover`, { png: dataUrl("image/png", PNG) })).status,
      204,
    );
    const again = await agent.call("POST", `/projects/${id}/cover`, { png: dataUrl("image/png", PNG) });
    assert.equal(again.status, 429);
    assert.match(again.body.error, /once in ten seconds/);
    const picture = await fetch(`${agent.url}/projects/${id}/cover`, {
      headers: { authorization: `Bearer ${agent.token}` },
    });
    assert.equal(picture.headers.get("content-type"), "image/png");
    assert.deepEqual(Buffer.from(await picture.arrayBuffer()), PNG);
  });

  test("the picture's interval is counted per project from the last change", async () => {
    let now = 1_000_000;
    const store = new CaptureStore(await tempDir(), () => now);
    await store.setPicture("a", PNG);
    await store.setPicture("b", PNG);
    now += PICTURE_INTERVAL_MS - 1;
    await assert.rejects(store.setPicture("a", PNG), { status: 429 });
    now += 1;
    await store.setPicture("a", PNG);
  });
});

/** A fixture as the page writes it, with its golden scene taken from `scene` after `frames`. */
function fixtureText(frames: unknown[], jsx: string, extra: Record<string, unknown> = {}) {
  const scene = sceneSnapshot(replayFrames(sceneFromJsx("App.jsx", jsx), frames));
  return JSON.stringify({
    format: "quillmoor.xrrec",
    version: 1,
    device: "metaQuest3",
    recordedAt: "2026-03-04T10:15:30.456Z",
    frames: frames.length,
    mode: "immersive-vr",
    room: "living_room",
    golden: "data:image/jpeg;base64,AA",
    scene,
    iwer: { format: "xr-dev-session", version: 1, frames },
    ...extra,
  });
}

const grabAndMove = (from: number[], to: number[]) => [
  { controllers: { right: { position: from, pressed: true } } },
  { controllers: { right: { position: to, pressed: true } } },
  { controllers: { right: { position: to, pressed: false } } },
];

async function runXrCheck(id: string) {
  const started = await agent.call("POST", "/runs", {
    prompt: "Add a lantern [xr-check]",
    projectId: id,
    engine: "pi",
  });
  assert.equal(started.status, 200);
  const runId = started.body.runId as string;
  const { messages } = await readStream(agent, runId, -1, isTerminalState);
  const verification = messages.find((message) => message.data.event?.type === "verification")?.data.event;
  return { runId, verification };
}

describe("[xr-check] run", () => {
  test("replays each fixture against the changed scene; accepting rewrites only the scenes that differ", async () => {
    const id = await newProject();
    const jsx = (await agent.call("GET", `/projects/${id}/file?path=App.jsx`)).body.content as string;
    // The cube is grabbed and moved during the recording; the replay moves it the same way.
    const moved = fixtureText(grabAndMove([-0.8, 1.2, -1], [0, 0.5, -1]), jsx);
    const outside = JSON.stringify({ scene: [{ type: "mesh", name: "Gone" }], iwer: { frames: [{}] } });
    await agent.call("PUT", `/projects/${id}/file`, { path: "tests/xr/a.xrrec.json", content: moved });
    await agent.call("PUT", `/projects/${id}/file`, { path: "tests/xr/bad.xrrec.json", content: "{oops" });
    await agent.call("PUT", `/projects/${id}/file`, { path: "other/b.xrrec.json", content: outside });

    const { runId, verification } = await runXrCheck(id);
    assert.deepEqual(verification, {
      type: "verification",
      kind: "xr",
      pass: false,
      attempt: 1,
      summary: "tests/xr/a.xrrec.json: extra mesh#Lantern",
      baseline: true,
      fixtures: ["tests/xr/a.xrrec.json"],
    });

    const accepted = await agent.call("POST", `/runs/${runId}/xr/1/accept`);
    assert.deepEqual(accepted.body, { updated: ["tests/xr/a.xrrec.json"] });
    const rewritten = (await agent.call("GET", `/projects/${id}/file?path=tests/xr/a.xrrec.json`)).body
      .content;
    const before = JSON.parse(moved);
    const after = JSON.parse(rewritten);
    assert.deepEqual(Object.keys(after), Object.keys(before));
    assert.deepEqual({ ...after, scene: null }, { ...before, scene: null });
    assert.ok(!rewritten.includes("\n"));
    const cube = after.scene.find((object: { name?: string }) => object.name === "Cube");
    assert.deepEqual(cube.position, [0, 0.5, -1]);
    assert.ok(after.scene.some((object: { name?: string }) => object.name === "Lantern"));
    assert.equal(
      (await agent.call("GET", `/projects/${id}/file?path=other/b.xrrec.json`)).body.content,
      outside,
    );

    // Accepted once, nothing differs any more.
    assert.deepEqual((await agent.call("POST", `/runs/${runId}/xr/1/accept`)).body, { updated: [] });
    assert.equal((await agent.call("POST", `/runs/${runId}/xr/2/accept`)).status, 404);
  });

  test("passes without a baseline when every fixture matches or there are none", async () => {
    const id = await newProject();
    const { verification } = await runXrCheck(id);
    assert.equal(verification.pass, true);
    assert.equal(verification.summary, "no XR fixtures to replay");
    assert.equal(verification.baseline, undefined);
  });
});
