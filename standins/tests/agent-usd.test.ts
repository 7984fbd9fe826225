// USD scenes through the agent: the runtime's status, a scene's files, its views, edit layers and
// the refusals that keep existing files and stale reads safe.
import assert from "node:assert/strict";
import { cp, readFile } from "node:fs/promises";
import { join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import { MAX_REPORT_HEADER_BYTES, usdReportHeader } from "../agent/usd-report-header.ts";
import { createProject, testAgent, TOKEN, type TestAgent } from "./helpers.ts";

const runtimeDir = process.env.QUILLMOOR_USD_RUNTIME_DIR || resolve("../build/usd/tools/runtime");
const fixture = resolve("../usd/tests/fixtures/scene");

describe("the preview report header", () => {
  const long = (n: number) => Array.from({ length: n }, (_, i) => `note ${i} ${"x".repeat(80)}`);
  for (const [name, warnings, unsupported] of [
    ["short lists whole", long(3), long(2)],
    ["long lists cut to 8 KiB", long(400), long(100)],
    ["one overlong note dropped", ["y".repeat(20_000)], []],
  ] as const) {
    test(name, () => {
      const header = usdReportHeader(warnings, unsupported);
      assert.ok(header.length <= MAX_REPORT_HEADER_BYTES);
      const report = JSON.parse(decodeURIComponent(header));
      assert.equal(report.warningCount, warnings.length);
      assert.equal(report.unsupportedCount, unsupported.length);
      assert.deepEqual(report.warnings, warnings.slice(0, report.warnings.length));
      assert.deepEqual(report.unsupported, unsupported.slice(0, report.unsupported.length));
      if (name === "short lists whole") assert.equal(report.warnings.length + report.unsupported.length, 5);
      else
        assert.ok(report.warnings.length + report.unsupported.length < warnings.length + unsupported.length);
    });
  }
});

describe("without the USD runtime", () => {
  let agent: TestAgent;
  before(async () => {
    agent = await testAgent({ usdRuntimeDir: "/nonexistent/usd-runtime" });
  });
  after(() => agent.close());

  test("the status is false with a reason and reads fail with it", async () => {
    const status = (await agent.call("GET", "/usd/status")).body;
    assert.equal(status.available, false);
    assert.match(status.reason, /not installed/);
    const { id } = await createProject(agent);
    const files = await agent.call("GET", `/projects/${id}/usd/files?path=scene.usda`);
    assert.equal(files.status, 503);
    assert.match(files.body.error, /not installed/);
  });
});

describe("with the USD runtime", () => {
  let agent: TestAgent;
  let id: string;
  let dir: string;
  before(async () => {
    agent = await testAgent({ usdRuntimeDir: runtimeDir });
    id = (await createProject(agent)).id;
    dir = join(agent.projectsDir, id);
    await cp(fixture, join(dir, "scenes"), { recursive: true });
  });
  after(() => agent.close());

  const read = (path: string, query: unknown = {}) =>
    agent.call(
      "GET",
      `/projects/${id}/usd?path=${encodeURIComponent(path)}&query=${encodeURIComponent(JSON.stringify(query))}`,
    );

  test("is available and lists the files a scene reads", async () => {
    assert.equal((await agent.call("GET", "/usd/status")).body.available, true);
    const { body } = await agent.call("GET", `/projects/${id}/usd/files?path=scenes/scene.usda`);
    assert.equal(body.animated, true);
    assert.deepEqual(
      body.files.map((f: { path: string }) => f.path),
      [
        "scenes/scene.usda",
        "scenes/layers/lights.usda",
        "scenes/layers/extra.usda",
        "scenes/assets/tri.usda",
      ],
    );
    assert.ok(body.files.every((f: { bytes: number }) => f.bytes > 0));
  });

  test("pages the prims with cursors until the last page", async () => {
    const { revision } = (await read("scenes/scene.usda")).body;
    const seen: string[] = [];
    let cursor: string | undefined;
    do {
      const { body } = await read("scenes/scene.usda", {
        view: "prims",
        revision,
        limit: 2,
        cursor,
      });
      seen.push(...body.result.items.map((p: { path: string }) => p.path));
      cursor = body.nextCursor;
    } while (cursor);
    assert.ok(seen.includes("/World") && seen.includes("/World/Sun"));
    assert.equal(new Set(seen).size, seen.length);
  });

  test("saves edits as a layer over the scene, refusing a stale revision and an unnamed overwrite", async () => {
    const { revision } = (await read("scenes/scene.usda")).body;
    const edit = {
      path: "scenes/scene.usda",
      revision,
      output: "scenes/scene.edits.usda",
      action: "edit",
      edits: [
        {
          op: "transform",
          prim: "/World",
          quaternion: [0, Math.SQRT1_2, 0, Math.SQRT1_2],
        },
      ],
    };
    const stale = await agent.call("POST", `/projects/${id}/usd?receipt=true`, {
      ...edit,
      revision: "0",
    });
    assert.equal(stale.status, 409);

    const first = await agent.call("POST", `/projects/${id}/usd?receipt=true`, edit);
    assert.equal(first.status, 200, JSON.stringify(first.body));
    assert.equal(first.body.output, "scenes/scene.edits.usda");
    const text = await readFile(join(dir, "scenes/scene.edits.usda"), "utf8");
    assert.match(text, /@\.\/scene\.usda@/);

    const again = await agent.call("POST", `/projects/${id}/usd?receipt=true`, edit);
    assert.equal(again.status, 409);
    assert.equal(again.body.error, "scenes/scene.edits.usda already exists. Choose another name.");
    const named = await agent.call("POST", `/projects/${id}/usd?receipt=true`, {
      ...edit,
      outputRevision: first.body.outputRevision,
    });
    assert.equal(named.status, 200);

    const edited = await read("scenes/scene.edits.usda", {
      view: "properties",
      prim: "/World",
    });
    const orient = edited.body.result.items.find(
      (p: { name: string }) => p.name === "xformOp:orient:quillmoor",
    );
    assert.deepEqual(
      orient.value.map((v: number) => Math.round(v * 1e4) / 1e4),
      [0, 0.7071, 0, 0.7071],
    );
  });

  test("writes a binary copy, and one with its layers combined", async () => {
    const { revision } = (await read("scenes/scene.usda")).body;
    const request = {
      path: "scenes/scene.usda",
      revision,
      output: "scenes/scene.converted.usdc",
      action: "convert",
      format: "usdc",
    };
    const combined = await agent.call("POST", `/projects/${id}/usd?receipt=true`, {
      ...request,
      output: "scenes/scene.combined.usdc",
      flatten: true,
    });
    assert.equal(combined.status, 200, JSON.stringify(combined.body));
    const layers = await read("scenes/scene.combined.usdc", { view: "layers" });
    assert.deepEqual(layers.body.result.items, [{ path: "scenes/scene.combined.usdc", sublayers: [] }]);
    const copy = await agent.call("POST", `/projects/${id}/usd?receipt=true`, request);
    assert.equal(copy.status, 200, JSON.stringify(copy.body));
    assert.equal(copy.body.output, "scenes/scene.converted.usdc");
    assert.ok(copy.body.bytes > 0);
  });

  test("hands the animated preview a GLB with its notes in a header, refusing a stale revision", async () => {
    const { revision } = (await read("scenes/scene.usda")).body;
    const url = `${agent.url}/projects/${id}/usd/preview?path=scenes/scene.usda&revision=${revision}`;
    const res = await fetch(url, {
      headers: { authorization: `Bearer ${TOKEN}` },
    });
    assert.equal(res.status, 200);
    assert.equal(res.headers.get("content-type"), "model/gltf-binary");
    const bytes = Buffer.from(await res.arrayBuffer());
    assert.equal(bytes.toString("latin1", 0, 4), "glTF");
    const report = JSON.parse(decodeURIComponent(res.headers.get("x-quillmoor-usd-report") ?? ""));
    assert.equal(report.warningCount, report.warnings.length);
    assert.equal(report.unsupportedCount, report.unsupported.length);
    const stale = await agent.call("GET", `/projects/${id}/usd/preview?path=scenes/scene.usda&revision=0`);
    assert.equal(stale.status, 409);
  });
});
