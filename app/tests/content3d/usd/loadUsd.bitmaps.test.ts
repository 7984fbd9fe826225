// @vitest-environment node
// The worker's texture bitmaps behind the page's copies: WebKitGTK's copies share their pixels, so a
// source closed while its copy is a texture leaves the texture black. Each source stays open until
// its load is disposed, and no bitmap outlives a failed copy or a finished load.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UsdSceneMeta, UsdWorkerMessage } from "../../../src/content3d/usd/types";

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

const meta: UsdSceneMeta = {
  upAxis: "Y",
  metersPerUnit: 1,
  bounds: [0, 0, 0, 1, 1, 0],
  warnings: [],
  geometryCount: 0,
  instances: [],
  materials: [],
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

describe("texture uploads", () => {
  it("go on the scene one a frame, so that no frame uploads a burst of them", async () => {
    // Only frames move the queue on: its fallback for pages without frames never fires here.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const frames: (() => void)[] = [];
    vi.stubGlobal("requestAnimationFrame", (callback: () => void) => frames.push(callback));
    const settle = async () => {
      for (let i = 0; i < 20; i++) await new Promise((resolve) => setImmediate(resolve));
    };
    script = [
      { type: "meta", meta },
      { type: "scene", stats: { warnings: [] } as never },
      texture(bitmap()),
      texture(bitmap()),
      texture(bitmap()),
      { type: "done" },
    ];
    let applied = 0;
    const result = await loadUsd("http://localhost/scene.usda", {
      workerUrl: "worker.js",
      onTextureApplied: () => applied++,
    });
    const afterEachFrame: number[] = [];
    await settle();
    expect(applied).toBe(0);
    for (let frame = 0; frame < 3; frame++) {
      frames.splice(0).forEach((callback) => callback());
      await settle();
      afterEachFrame.push(applied);
    }
    vi.useRealTimers();
    expect(afterEachFrame).toEqual([1, 2, 3]);
    expect(await result.complete).toEqual({ textures: 3, failed: 0 });
  });
});
