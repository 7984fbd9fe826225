// Engines, providers, models, the setup record, usage, the hosted sign-in's loopback end, GitHub and worlds.
import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, test } from "node:test";
import { agentForFile, createProject, tempDir, waitFor } from "./helpers.ts";

const agent = agentForFile({ speed: 5 });

const engine = async (id: string) =>
  (await agent.call("GET", "/engines")).body.find((entry: { id: string }) => entry.id === id);
const codes = (entry: { checks: { code: string }[] }) => entry.checks.map((check) => check.code);

describe("engines", () => {
  test("the list names the built-in engine and the two coding tools with their checks", async () => {
    const list = (await agent.call("GET", "/engines?refresh=1")).body;
    assert.deepEqual(
      list.map((entry: { id: string }) => entry.id),
      ["pi", "claude-code", "codex"],
    );
    const claude = list[1];
    assert.equal(claude.status, "fail");
    assert.deepEqual(codes(claude), ["claude_missing"]);
    const codex = list[2];
    assert.ok(codes(codex).includes("codex_auth_required"));
    assert.equal(
      codex.checks.find((check: { code: string }) => check.code === "codex_version").message,
      "0.9.0",
    );
    assert.deepEqual(codex.update, { current: "0.9.0", latest: "0.10.0" });
    assert.ok(list.every((entry: { models: unknown[] }) => entry.models.length > 0));
  });

  test("install, then sign in with a pasted code, then sign out", async () => {
    assert.equal((await agent.call("POST", "/engines/claude-code/login")).status, 409, "not installed yet");
    await agent.call("POST", "/engines/claude-code/install");
    assert.deepEqual((await engine("claude-code")).flow, { status: "running", kind: "install" });
    await waitFor(async () => ((await engine("claude-code")).flow ? undefined : true));
    assert.deepEqual(codes(await engine("claude-code")), ["claude_version", "claude_auth_required"]);

    await agent.call("POST", "/engines/claude-code/login");
    const flow = (await engine("claude-code")).flow;
    assert.equal(flow.kind, "login");
    assert.equal(flow.acceptsCode, true);
    assert.match(flow.url, /^http:\/\/127\.0\.0\.1:\d+\/signin\//);
    // The vendor's page shows the code to paste back; no other code is taken.
    const shown = (await (await fetch(flow.url)).text()).match(/<code id="code">([^<]+)</)?.[1];
    assert.ok(shown);
    assert.equal(
      (await agent.call("POST", "/engines/claude-code/login/code", { code: "abcd-1234" })).status,
      400,
    );
    assert.equal(
      (await agent.call("POST", "/engines/claude-code/login/code", { code: ` ${shown} ` })).status,
      204,
    );
    const signedIn = await engine("claude-code");
    assert.equal(signedIn.status, "ok");
    assert.deepEqual((await agent.call("GET", "/claude-subscription/status")).body, {
      loggedIn: true,
      subscription: true,
    });

    await agent.call("POST", "/engines/claude-code/logout");
    assert.equal((await engine("claude-code")).status, "warn");
  });

  test('a cancelled sign-in reports "cancelled"; an update brings the latest version', async () => {
    await agent.call("POST", "/engines/codex/login");
    await agent.call("POST", "/engines/codex/cancel");
    assert.deepEqual((await engine("codex")).flow, { status: "error", kind: "login", error: "cancelled" });
    await agent.call("POST", "/engines/codex/update");
    await waitFor(async () => ((await engine("codex")).flow ? undefined : true));
    const codex = await engine("codex");
    assert.equal(codex.update, undefined);
    assert.equal(
      codex.checks.find((check: { code: string }) => check.code === "codex_version").message,
      "0.10.0",
    );
    assert.equal((await agent.call("POST", "/engines/nope/login")).status, 404);
  });
});

describe("engine controls", () => {
  const control = (settings: Record<string, unknown>) => agent.call("POST", "/control/settings", settings);

  test("opening the sign-in page signs Codex in; its ready check carries the ready text", async () => {
    await agent.call("POST", "/engines/codex/login");
    const { flow } = await engine("codex");
    assert.equal(flow.acceptsCode, false);
    assert.equal((await fetch(flow.url)).status, 200);
    const codex = await engine("codex");
    assert.equal(codex.flow, undefined);
    assert.deepEqual(
      codex.checks.find((check: { code: string }) => check.code === "codex_ready"),
      { code: "codex_ready", level: "info", message: "signed in · ChatGPT Plus" },
    );
    await agent.call("POST", "/engines/codex/logout");
  });

  test("a warning, a missing Codex CLI and failing installs and updates, set through the control path", async () => {
    await control({ warning: { engine: "codex", message: "Codex is slow to answer" } });
    let codex = await engine("codex");
    assert.equal(codex.status, "warn");
    assert.ok(codex.checks.some((check: { level: string }) => check.level === "warn"));
    await control({ warning: { engine: "codex", message: null }, codexMissing: true });
    assert.deepEqual(codes(await engine("codex")), ["codex_missing"]);
    await control({ codexMissing: false, updateFails: true });
    await agent.call("POST", "/engines/codex/update");
    codex = await waitFor(async () => {
      const entry = await engine("codex");
      return entry.flow?.status === "error" ? entry : undefined;
    });
    assert.deepEqual(codex.flow, { status: "error", kind: "update", error: "the new version did not start" });
    await control({ updateFails: false });
    assert.equal((await control({ codexMissing: "yes" })).status, 400);
    assert.equal(
      (await agent.call("POST", "/control/settings", { warning: { engine: "codex" } })).status,
      400,
    );
  });

  test("the control path needs the token", async () => {
    const answer = await fetch(`${agent.url}/control/settings`, { method: "POST", body: "{}" });
    assert.equal(answer.status, 401);
  });
});

describe("providers and models", () => {
  test("models carry prices in their provider's unit; long lists; refreshes and nodes are recorded", async () => {
    const list = async (path: string) => (await agent.call("GET", path)).body;
    const anthropic = (await list("/models/anthropic")).models[0];
    assert.equal(anthropic.inputUsd, 3);
    assert.equal(anthropic.outputUsd, 15);
    assert.ok(anthropic.created > 0 && anthropic.featured && anthropic.reasoning && anthropic.vision);
    assert.ok((await list("/models/quillmoor")).models[0].inputCredits > 0);
    assert.ok((await list("/models/routstr")).models[0].inputSats > 0);
    assert.equal((await list("/models/openrouter")).models.length, 300);
    assert.ok(!(await list("/models/xai")).models.some((model: { id: string }) => model.id === "grok-4.7"));
    const node = "https://node.example";
    const refreshed = await list(`/models/routstr?refresh=1&node=${encodeURIComponent(node)}`);
    assert.equal(refreshed.refreshed, true);
    assert.equal(refreshed.models[0].note, "at node.example");
    const asks = await list("/control/model-asks");
    assert.deepEqual(asks.at(-1), { provider: "routstr", refresh: true, node });
    const wallet = (await agent.call("POST", "/venice/wallet")).body;
    assert.match(wallet.key, /^0x[0-9a-f]{64}$/);
    assert.notEqual((await agent.call("POST", "/venice/wallet")).body.key, wallet.key);
  });

  test("models of a provider, with and without the query; the hosted agent", async () => {
    assert.equal((await agent.call("GET", "/models/anthropic?")).body.models[0].id, "claude-sonnet-5-5");
    const routstr = await agent.call(
      "GET",
      `/models/routstr?refresh=1&node=${encodeURIComponent("https://node.example")}`,
    );
    assert.ok(routstr.body.models.length > 0);
    assert.equal((await agent.call("GET", "/models/routstr?node=not-a-url")).status, 400);
    for (const name of ["unknown", "constructor", "__proto__", "toString"]) {
      assert.equal((await agent.call("GET", `/models/${name}?`)).status, 404, name);
      assert.equal((await agent.call("GET", `/auth/${name}`)).status, 404, name);
    }
    const hosted = (await agent.call("GET", "/models/quillmoor")).body;
    assert.equal(hosted.available, true);
    assert.equal(hosted.models[0].id, "openai/gpt-6.1-sol");
    agent.setHostedAgentAvailable(false);
    assert.deepEqual((await agent.call("GET", "/models/quillmoor")).body, { available: false, models: [] });
    agent.setHostedAgentAvailable(true);
  });

  test("run starts and resumes are kept in memory with their bodies", async () => {
    const { id } = await createProject(agent, "Bodies");
    const before = agent.runBodies.length;
    const body = {
      prompt: "hello",
      projectId: id,
      engine: "pi",
      provider: { provider: "openai", apiKey: "sk-x" },
    };
    const runId = (await agent.call("POST", "/runs", body)).body.runId;
    await agent.call("POST", `/runs/${runId}/resume`, { budget: { maxTokens: 5 } });
    assert.deepEqual(agent.runBodies.slice(before), [
      { path: "/runs", body },
      { path: `/runs/${runId}/resume`, body: { budget: { maxTokens: 5 } } },
    ]);
  });

  test("a provider sign-in held by the agent, by browser and by device code", async () => {
    assert.deepEqual((await agent.call("GET", "/auth/openai-codex")).body, { loggedIn: false });
    await agent.call("POST", "/auth/openai-codex/login", { method: "device_code" });
    const waiting = (await agent.call("GET", "/auth/openai-codex")).body;
    assert.equal(waiting.flow.status, "running");
    assert.equal(waiting.flow.userCode, "QMRT-4821");
    assert.equal((await fetch(waiting.flow.verificationUri)).status, 200);
    assert.deepEqual((await agent.call("GET", "/auth/openai-codex")).body, { loggedIn: true });
    await agent.call("POST", "/auth/openai-codex/logout");
    await agent.call("POST", "/auth/openai-codex/login", { method: "browser" });
    const page = (await agent.call("GET", "/auth/openai-codex")).body.flow.url;
    assert.match(page, /^http:\/\/127\.0\.0\.1:/);
    await agent.call("POST", "/auth/openai-codex/cancel");
    // The page of a cancelled sign-in is gone and signs nobody in.
    assert.equal((await fetch(page)).status, 404);
    assert.deepEqual((await agent.call("GET", "/auth/openai-codex")).body, { loggedIn: false });
    assert.equal(
      (await agent.call("POST", "/auth/openai-codex/login", { method: "carrier-pigeon" })).status,
      400,
    );
  });

  test("the fast judge test answers its trial results; a bad key is refused; an unreachable base is not answered", async () => {
    const tested = (spec: Record<string, unknown>) =>
      agent.call("POST", "/system-one/test", { mode: "assist", providers: [spec] });
    const answer = (await tested({ kind: "tarn", apiKey: "k", model: "tarn-latest" })).body;
    assert.equal(answer.answered, true);
    assert.deepEqual(
      answer.results.map((result: { action: string }) => result.action),
      ["auto_approve", "ask"],
    );
    const refused = await tested({ kind: "tarn", apiKey: "bad", model: "m" });
    assert.equal(refused.status, 400);
    assert.match(refused.body.error, /refused the key/);
    const silent = (
      await tested({ kind: "openai-compatible", baseUrl: "http://judge.invalid/v1", model: "m" })
    ).body;
    assert.equal(silent.answered, false);
    assert.equal(
      (await agent.call("POST", "/system-one/test", { mode: "assist", providers: [] })).status,
      400,
    );
  });

  test("the setup record: none stored answers 204; a record is kept as given", async () => {
    const none = await agent.call("GET", "/setup");
    assert.equal(none.status, 204);
    const record = { engine: "codex", models: { codex: "gpt-5.5" }, account: "a1b2c3d4", by: "quill" };
    assert.equal((await agent.call("PUT", "/setup", record)).status, 204);
    assert.deepEqual((await agent.call("GET", "/setup")).body, record);
  });

  test("usage adds up the runs", async () => {
    const { id } = await createProject(agent, "Usage");
    const runId = (await agent.call("POST", "/runs", { prompt: "x [fail]", projectId: id, engine: "pi" }))
      .body.runId;
    await waitFor(async () =>
      (await agent.call("GET", `/runs/${runId}`)).body.state === "failed" ? true : undefined,
    );
    const usage = (await agent.call("GET", `/usage?projectId=${id}`)).body;
    assert.equal(usage.runs.length, 1);
    assert.equal(usage.runs[0].projectId, id);
    assert.ok(usage.total.costUsd > 0);
    assert.deepEqual(usage.crypto, []);
    assert.ok((await agent.call("GET", "/usage")).body.runs.length >= 1);
  });
});

describe("hosted sign-in, loopback end", () => {
  test("start listens, the browser redirect delivers the code, cancel goes idle", async () => {
    assert.deepEqual((await agent.call("GET", "/account/signin/result")).body, { status: "idle" });
    const { redirectTo } = (await agent.call("POST", "/account/signin/start")).body;
    assert.match(redirectTo, /^http:\/\/127\.0\.0\.1:\d+\/auth\/callback$/);
    assert.equal((await agent.call("GET", "/account/signin/result")).body.status, "waiting");
    const page = await fetch(`${redirectTo}?code=abc123`);
    assert.equal(page.status, 200);
    assert.deepEqual((await agent.call("GET", "/account/signin/result")).body, {
      status: "done",
      code: "abc123",
    });
    await assert.rejects(fetch(`${redirectTo}?code=again`), "the listener is gone after one redirect");

    const second = (await agent.call("POST", "/account/signin/start")).body.redirectTo;
    await fetch(`${second}?error=access_denied&error_description=${encodeURIComponent("The user said no")}`);
    assert.deepEqual((await agent.call("GET", "/account/signin/result")).body, {
      status: "error",
      error: "The user said no",
    });

    await agent.call("POST", "/account/signin/start");
    await agent.call("POST", "/account/signin/cancel");
    assert.deepEqual((await agent.call("GET", "/account/signin/result")).body, { status: "idle" });
  });
});

describe("GitHub, publishing, forking and worlds", () => {
  test("device sign-in, link, push and unlink", async () => {
    const { id } = await createProject(agent, "Linked");
    const start = (await agent.call("POST", "/github/signin")).body;
    assert.match(start.userCode, /^[A-Z0-9]{4}-[A-Z0-9]{4}$/);
    assert.equal((await agent.call("GET", `/github/signin/${start.id}`)).body.status, "pending");
    const approved = await fetch(start.verificationUri, {
      method: "POST",
      body: new URLSearchParams({ user_code: start.userCode, action: "approve" }),
    });
    assert.match(await approved.text(), /Device approved/);
    const done = (await agent.call("GET", `/github/signin/${start.id}`)).body;
    assert.equal(done.status, "done");
    assert.deepEqual((await agent.call("POST", "/github/whoami", { token: done.token })).body, {
      login: "quillmoor-dev",
    });
    assert.equal((await agent.call("POST", "/github/whoami", { token: "gho_forged" })).status, 401);

    await agent.call("POST", `/projects/${id}/github`, {
      token: done.token,
      name: "linked-app",
      private: true,
    });
    assert.equal((await agent.call("GET", `/projects/${id}`)).body.github.repo, "linked-app");
    assert.deepEqual((await agent.call("POST", `/projects/${id}/github/push`, { token: done.token })).body, {
      pushed: true,
    });
    const { pushedAt } = (await agent.call("GET", `/projects/${id}`)).body.github;
    assert.equal(new Date(pushedAt).toISOString(), pushedAt, "the push time is ISO text");
    const refused = (await agent.call("POST", `/projects/${id}/github/push`, { token: "gho_old" })).body;
    assert.equal(refused.pushed, false);
    assert.equal((await agent.call("GET", `/projects/${id}`)).body.github.problem, refused.reason);
    await agent.call("DELETE", `/projects/${id}/github`);
    assert.equal((await agent.call("GET", `/projects/${id}`)).body.github, undefined);
  });

  test("publish and fork need the maker's web API: without one they say so", async () => {
    const { id } = await createProject(agent, "Published");
    const published = await agent.call("POST", `/projects/${id}/publish`, {
      accessToken: "session-token",
      title: "My app",
      visibility: "private",
    });
    assert.equal(published.status, 503);
    assert.match(published.body.error, /not available yet/);
    assert.equal((await agent.call("GET", `/projects/${id}`)).body.published, undefined);
    assert.equal(
      (await agent.call("POST", `/projects/${id}/publish`, { title: "x" })).status,
      400,
      "needs the session token",
    );
    assert.equal((await agent.call("POST", "/projects/fork", { appId: "k3v9x2qa" })).status, 503);
    assert.equal((await agent.call("POST", "/projects/fork", { appId: "../x" })).status, 400);
  });

  test("assets: add a file from this computer, list it by kind, download it raw", async () => {
    const { id } = await createProject(agent, "Assets");
    const folder = await tempDir();
    const bytes = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0, 1, 2, 255]);
    await writeFile(join(folder, "my picture.png"), bytes);
    const added = (
      await agent.call("POST", `/projects/${id}/assets`, { path: join(folder, "my picture.png") })
    ).body;
    assert.deepEqual(added, { path: "public/images/my-picture.png" });
    const again = (
      await agent.call("POST", `/projects/${id}/assets`, { path: join(folder, "my picture.png") })
    ).body;
    assert.deepEqual(again, { path: "public/images/my-picture-2.png" });
    const { assets } = (await agent.call("GET", `/projects/${id}/assets`)).body;
    assert.deepEqual(
      assets.map((asset: { path: string; kind: string }) => [asset.path, asset.kind]),
      [
        ["public/images/my-picture-2.png", "image"],
        ["public/images/my-picture.png", "image"],
      ],
    );
    const raw = await fetch(`${agent.url}/projects/${id}/raw?path=${encodeURIComponent(added.path)}`, {
      headers: { authorization: `Bearer ${agent.token}` },
    });
    assert.equal(raw.headers.get("content-type"), "image/png");
    assert.deepEqual(Buffer.from(await raw.arrayBuffer()), bytes);
    assert.equal((await agent.call("GET", `/projects/${id}/raw?path=missing.glb`)).status, 404);
    assert.equal((await agent.call("GET", `/projects/${id}/raw?path=../../etc/passwd`)).status, 400);
    assert.equal((await agent.call("GET", `/projects/${id}/raw?path=public/images`)).status, 404);
  });

  test("raw files stream whole, an empty one and one of many read chunks alike", async () => {
    const { id } = await createProject(agent, "Raw files");
    const large = Buffer.alloc(5 * 1024 * 1024 + 3);
    for (let i = 0; i < large.length; i++) large[i] = (i * 7 + (i >> 16)) & 0xff;
    const models = join(agent.activeProjectsDir, id, "public/models");
    await mkdir(models, { recursive: true });
    await writeFile(join(models, "large.glb"), large);
    await writeFile(join(models, "empty.glb"), Buffer.alloc(0));
    for (const [name, bytes] of [
      ["large.glb", large],
      ["empty.glb", Buffer.alloc(0)],
    ] as const) {
      const raw = await fetch(`${agent.url}/projects/${id}/raw?path=public/models/${name}`, {
        headers: { authorization: `Bearer ${agent.token}` },
      });
      assert.equal(raw.status, 200, name);
      assert.equal(raw.headers.get("content-length"), String(bytes.length), name);
      assert.ok(Buffer.from(await raw.arrayBuffer()).equals(bytes), name);
    }
  });

  test("worlds: add a splat file, list it, remove it", async () => {
    const { id } = await createProject(agent, "Worlds");
    const folder = await tempDir();
    const file = join(folder, "My Room.spz");
    await writeFile(file, Buffer.alloc(1024, 7));
    assert.equal((await agent.call("POST", `/projects/${id}/worlds`, { file, yUp: true })).status, 204);
    const list = (await agent.call("GET", `/projects/${id}/worlds`)).body;
    assert.deepEqual(list.worlds, [{ name: "my-room", own: true, bytes: 1024, collider: false }]);
    assert.deepEqual(list.types, ["spz", "ply", "splat", "sog"]);
    assert.equal(
      (await agent.call("POST", `/projects/${id}/worlds`, { file: join(folder, "x.txt"), yUp: false }))
        .status,
      400,
    );
    assert.equal((await agent.call("POST", `/projects/${id}/worlds`, { file: "relative.spz" })).status, 400);
    const files = (await agent.call("GET", `/projects/${id}/files`)).body;
    assert.ok(
      files.includes("public/worlds/my-room/my-room.spz") &&
        files.includes("public/worlds/my-room/world.json"),
    );
    assert.equal((await agent.call("POST", `/projects/${id}/worlds`, { file, yUp: false })).status, 204);
    const names = (await agent.call("GET", `/projects/${id}/worlds`)).body.worlds.map(
      (w: { name: string }) => w.name,
    );
    assert.deepEqual(names, ["my-room", "my-room-2"], "adding never replaces a world");
    assert.equal((await agent.call("DELETE", `/projects/${id}/worlds/__proto__`)).status, 404);
    assert.equal((await agent.call("DELETE", `/projects/${id}/worlds/..`)).status, 404);
    assert.equal((await agent.call("DELETE", `/projects/${id}/worlds/my-room`)).status, 204);
    assert.equal((await agent.call("DELETE", `/projects/${id}/worlds/my-room-2`)).status, 204);
    assert.deepEqual((await agent.call("GET", `/projects/${id}/worlds`)).body.worlds, []);
  });
});
