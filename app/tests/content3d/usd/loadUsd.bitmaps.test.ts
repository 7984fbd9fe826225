// @vitest-environment node
// The worker's texture bitmaps behind the page's copies: WebKitGTK's copies share their pixels, so a
// source closed while its copy is a texture leaves the texture black. Each source stays open until
// its load is disposed, and no bitmap outlives a failed copy or a finished load.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UsdWorkerMessage } from "../../../src/content3d/usd/types";
import { emptyMeta as meta } from "./support/emptyMeta";

vi.mock("../../../src/content3d/usd/compileUsdModule", () => ({
  compileUsdModule: async () => ({}),
  defaultWasmUrl: () => "http://localhost/usd_wasm.wasm",
}));

const { loadUsd } = await import("../../../src/content3d/usd/loadUsd");

interface FakeBitmap {
  width: number;
  height: number;
  closed: boolean;
  close(): void;
}

const bitmap = (): FakeBitmap => {
  const made = { width: 4, height: 4, closed: false, close: () => void (made.closed = true) };
  return made;
};

let script: UsdWorkerMessage[] = [];
let copies: FakeBitmap[] = [];
let copyFails = false;

class FakeWorker {
  onmessage: ((event: { data: UsdWorkerMessage }) => void) | null = null;
  onerror: unknown = null;
  postMessage() {
    queueMicrotask(() => {
      for (const data of script) this.onmessage?.({ data });
    });
  }
  terminate() {}
}

beforeEach(() => {
  copies = [];
  copyFails = false;
  vi.stubGlobal("Worker", FakeWorker);
  vi.stubGlobal("createImageBitmap", async () => {
    if (copyFails) throw new Error("the copy failed");
    const copy = bitmap();
    copies.push(copy);
    return copy;
  });
});

afterEach(() => vi.unstubAllGlobals());

const texture = (source: FakeBitmap): UsdWorkerMessage => ({
  type: "texture",
  path: "a.png",
  bitmap: source as unknown as ImageBitmap,
  color: true,
});

describe("the worker's texture bitmaps", () => {
  it("stay open while their copies are textures, and close with the load's disposal", async () => {
    const source = bitmap();
    script = [
      { type: "meta", meta },
      texture(source),
      { type: "scene", stats: { warnings: [] } as never },
      { type: "done" },
    ];
    const result = await loadUsd("http://localhost/scene.usda", { workerUrl: "worker.js" });
    expect(await result.complete).toEqual({ textures: 1, failed: 0 });
    expect([source.closed, copies[0].closed]).toEqual([false, false]);
    result.dispose();
    expect([source.closed, copies[0].closed]).toEqual([true, true]);
  });

  it("close at once when the copy fails, which counts as a failed texture", async () => {
    copyFails = true;
    const source = bitmap();
    script = [
      { type: "meta", meta },
      { type: "scene", stats: { warnings: [] } as never },
      texture(source),
      { type: "done" },
    ];
    const result = await loadUsd("http://localhost/scene.usda", { workerUrl: "worker.js" });
    expect(await result.complete).toEqual({ textures: 0, failed: 1 });
    expect(source.closed).toBe(true);
    expect(result.info.warnings).toEqual([
      { code: "texture-failed", message: "the copy failed", path: "a.png" },
    ]);
  });

  it("close, copy and all, when the load was disposed before the copy came", async () => {
    const source = bitmap();
    script = [{ type: "meta", meta }, { type: "scene", stats: { warnings: [] } as never }, texture(source)];
    const result = await loadUsd("http://localhost/scene.usda", { workerUrl: "worker.js" });
    result.dispose();
    await result.complete.catch(() => {});
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect([source.closed, copies[0]?.closed]).toEqual([true, true]);
  });
});

describe("texture arrivals", () => {
  it("go on the scene in their order of arrival once copied, each before its progress, with no wait for a frame", async () => {
    // No timer or frame ever fires here: whatever the load waits for must be the copies alone.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const pending: ((copy: FakeBitmap) => void)[] = [];
    vi.stubGlobal("createImageBitmap", () => new Promise((resolve) => pending.push(resolve)));
    const settle = async () => {
      for (let i = 0; i < 20; i++) await new Promise((resolve) => setImmediate(resolve));
    };
    const progress = (loaded: number): UsdWorkerMessage => ({
      type: "progress",
      progress: { stage: "textures", loaded, total: 2, bytes: 0 },
    });
    script = [
      { type: "meta", meta },
      { type: "scene", stats: { warnings: [] } as never },
      progress(0),
      texture(bitmap()),
      progress(1),
      texture(bitmap()),
      progress(2),
      { type: "done" },
    ];
    const seen: string[] = [];
    const result = await loadUsd("http://localhost/scene.usda", {
      workerUrl: "worker.js",
      onTextureApplied: () => seen.push("applied"),
      onProgress: (progress) => progress.stage === "textures" && seen.push(`textures ${progress.loaded}`),
    });
    await settle();
    // The second copy is made first: it still waits for the first texture.
    pending[1](bitmap());
    await settle();
    const beforeFirstCopy = [...seen];
    pending[0](bitmap());
    await settle();
    vi.useRealTimers();
    expect(beforeFirstCopy).toEqual(["textures 0"]);
    expect(seen).toEqual(["textures 0", "applied", "textures 1", "applied", "textures 2"]);
    expect(await result.complete).toEqual({ textures: 2, failed: 0 });
  });
});
