// @vitest-environment node
// One load with the real USD module, fetching from memory, a loopback file server and the Hub stand-in.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { localUrl } from "../../../src/content3d/usd/localFiles";
import type { UsdModuleApi } from "../../../src/content3d/usd/usdModuleApi";
import { fanMesh, instancer, layer, texturedQuad, triangle } from "./support/scenes";
import { runLoad } from "./support/runLoad";
import { startFileServer, startHub, type FileServer, type RunningHub } from "./support/servers";

const text = (value: string) => new TextEncoder().encode(value);
const root = mkdtempSync(path.join(tmpdir(), "usd-load-"));
let files: FileServer;
let hub: RunningHub;

function put(file: string, content: string | Uint8Array) {
  const full = path.join(root, file);
  mkdirSync(path.dirname(full), { recursive: true });
  writeFileSync(full, content);
}

function png(width: number, height: number) {
  const bytes = new Uint8Array(33);
  bytes.set([137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82]);
  new DataView(bytes.buffer).setUint32(16, width);
  new DataView(bytes.buffer).setUint32(20, height);
  bytes.set([8, 2], 24);
  return bytes;
}

beforeAll(async () => {
  put("web/textured.usda", layer(texturedQuad("./wood.png")));
  put("web/wood.png", png(4000, 2000));
  put("web/tri.usda", layer(triangle("Tri")));
  files = await startFileServer(path.join(root, "web"));
  hub = await startHub({ root: path.join(root, "hub") });
});
afterAll(async () => {
  await files?.close();
  await hub?.close();
  rmSync(root, { recursive: true, force: true });
});

describe("layers", () => {
  it("a missing and an unreadable layer are warnings; the load ends with done", async () => {
    const outcome = await runLoad({
      url: "local:///root.usda",
      files: {
        "root.usda": text(layer(triangle("Tri"), ["./gone.usda", "./broken.usda"])),
        "broken.usda": text("#usda 1.0\n(\n def def def"),
      },
    });
    expect(outcome.error).toBeUndefined();
    expect(outcome.stats).toMatchObject({ missing: 1, layers: 2 });
    const codes = outcome.stats!.warnings.map((w) => [w.code, w.path]);
    expect(codes).toContainEqual(["layer-missing", "local:///gone.usda"]);
    expect(codes).toContainEqual(["layer-unreadable", "local:///broken.usda"]);
    expect(outcome.messages.at(-1)).toEqual({ type: "done" });
  });

  it("a missing root fails with its status", async () => {
    const url = `${files.url}/nothing.usda`;
    const { error } = await runLoad({ url });
    expect(error).toEqual({
      type: "error",
      code: "fetch",
      message: `could not fetch ${url} (HTTP 404)`,
      url,
      status: 404,
    });
  });

  it("an unreadable root fails to compose with the reader's text", async () => {
    const { error } = await runLoad({ url: "local:///r.usda", files: { "r.usda": text("not a layer") } });
    expect(error?.code).toBe("compose");
    expect(error?.message).toMatch(/^could not read local:\/\/\/r\.usda: ./);
  });

  it("a local root naming an https layer fetches it; an http root naming a local layer is refused", async () => {
    const local = await runLoad({
      url: "local:///root.usda",
      files: { "root.usda": text(layer("", [`${files.url}/tri.usda`])) },
    });
    expect(local.error).toBeUndefined();
    expect(local.warnings).toEqual([]);
    expect(local.meta?.instances).toHaveLength(1);
    put("web/names-local.usda", layer("", ["local:///tri.usda"]));
    const remote = await runLoad({ url: `${files.url}/names-local.usda` });
    expect(remote.warnings).toContain(
      "layer-missing: layer not found: only http(s) URLs are fetched: local:///tri.usda",
    );
  });

  it("project paths are URI-encoded segment by segment and decoded to find the file", async () => {
    const name = "my scenes/a#b%c?.usda";
    const outcome = await runLoad({
      url: localUrl("dir/root.usda"),
      files: {
        "dir/root.usda": text(
          layer("", [`./${encodeURIComponent("my scenes")}/${encodeURIComponent("a#b%c?.usda")}`]),
        ),
        [`dir/${name}`]: text(layer(triangle("T"))),
      },
    });
    expect(outcome.warnings).toEqual([]);
    expect(outcome.meta?.instances).toHaveLength(1);
  });

  it("more than maxLayers layer files fail the load", async () => {
    const { error } = await runLoad({
      url: "local:///root.usda",
      maxLayers: 2,
      files: {
        "root.usda": text(layer("", ["./a.usda", "./b.usda"])),
        "a.usda": text(layer("")),
        "b.usda": text(layer("")),
      },
    });
    expect(error).toMatchObject({
      code: "fetch",
      message: "resource limit exceeded: more than maxLayers (2) layer files at local:///b.usda",
    });
  });

  it("required layers past maxLayerBytes fail the load", async () => {
    const { error } = await runLoad({
      url: "local:///root.usda",
      maxLayerBytes: 200,
      files: { "root.usda": text(layer("", ["./big.usda"])), "big.usda": text(layer(fanMesh("M", 20))) },
    });
    expect(error).toMatchObject({
      code: "fetch",
      message: "resource limit exceeded: layers exceed maxLayerBytes (200 bytes) at local:///big.usda",
    });
  });

  it("composition naming a new layer every round stops at round 17", async () => {
    let round = 0;
    const fake: UsdModuleApi = {
      initUsdModule: async () => {},
      lastPanic: () => undefined,
      memoryBytes: () => 0,
      UsdLoader: class {
        addLayer = () => [];
        has = (location: string) => location === "local:///root.usda";
        markUnavailable = () => {};
        compose = () => [`local:///round-${++round}.usda`];
        takeScene = () => {
          throw new Error("no scene");
        };
        free = () => {};
      } as unknown as UsdModuleApi["UsdLoader"],
    };
    const outcome = await runLoad(
      { url: "local:///root.usda", files: { "root.usda": text("x") } },
      { api: fake },
    );
    expect(round).toBe(17);
    expect(outcome.error).toMatchObject({
      code: "compose",
      message: "composition still missing layers: local:///round-17.usda",
    });
    const rounds = outcome.messages.flatMap((m) =>
      m.type === "progress" && m.progress.stage === "compose" ? [m.progress.round] : [],
    );
    expect(rounds).toEqual(Array.from({ length: 17 }, (_, i) => i + 1));
  });
});

describe("geometry", () => {
  it("1,000 instances of 30 triangles with 20,000 left are left out", async () => {
    const outcome = await runLoad({
      url: "local:///root.usda",
      maxTriangles: 20_000,
      files: { "root.usda": text(layer(instancer(1000, 30))) },
    });
    expect(outcome.meta?.instances).toHaveLength(1000);
    expect(outcome.geometry).toEqual([{ type: "geometry", index: 0, meta: null, arrays: null }]);
    expect(outcome.warnings).toEqual([
      "triangle-limit: 1 meshes left out: past maxTriangles (20000) drawn",
      "nothing-drawable: nothing to draw: the stage has no visible meshes with geometry",
    ]);
    expect(outcome.stats!.warnings[0].path).toMatch(/Shape$/);
    expect(outcome.messages.at(-1)).toEqual({ type: "done" });
  });

  it.each([
    [65_536, Uint16Array],
    [65_537, Uint32Array],
  ])("%i vertices (largest index one less) give %o indices", async (vertices, View) => {
    const outcome = await runLoad({
      url: "local:///root.usda",
      files: { "root.usda": text(layer(fanMesh("Fan", vertices - 2))) },
    });
    const [geometry] = outcome.geometry;
    expect(geometry.meta?.maxIndex).toBe(vertices - 1);
    expect(geometry.arrays?.indices).toBeInstanceOf(View);
    expect(geometry.arrays?.positions.length).toBe(vertices * 3);
  });

  it('textures "none" ends with a textures progress of 0 of 0 and done', async () => {
    const outcome = await runLoad({ url: `${files.url}/textured.usda`, textures: "none" });
    expect(outcome.textures).toEqual([]);
    expect(outcome.messages.slice(-2)).toEqual([
      { type: "progress", progress: { stage: "textures", loaded: 0, total: 0, bytes: 0 } },
      { type: "done" },
    ]);
  });

  it("a diffuse texture from the server arrives at maxTextureSize", async () => {
    const outcome = await runLoad({ url: `${files.url}/textured.usda` });
    expect(outcome.textures).toHaveLength(1);
    const [texture] = outcome.textures;
    expect(texture.path).toBe(`${files.url}/wood.png`);
    expect("bitmap" in texture && [texture.bitmap.width, texture.bitmap.height]).toEqual([1024, 512]);
  });
});
