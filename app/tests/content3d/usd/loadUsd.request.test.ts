// @vitest-environment node
// A request the browser cannot hand to the worker fails the load and leaves no worker running.
import { afterEach, expect, it, vi } from "vitest";

vi.mock("../../../src/content3d/usd/compileUsdModule", () => ({
  compileUsdModule: async () => ({}),
  defaultWasmUrl: () => "http://localhost/usd_wasm.wasm",
}));

const { loadUsd } = await import("../../../src/content3d/usd/loadUsd");

const workers: { terminated: boolean }[] = [];

class UncloneableWorker {
  onmessage: unknown = null;
  onerror: unknown = null;
  terminated = false;
  constructor() {
    workers.push(this);
  }
  postMessage() {
    throw new DOMException("a file could not be cloned", "DataCloneError");
  }
  terminate() {
    this.terminated = true;
  }
}

afterEach(() => vi.unstubAllGlobals());

it("ends the worker and fails as a worker error when the request cannot be posted", async () => {
  vi.stubGlobal("Worker", UncloneableWorker);
  const signal = new AbortController().signal;
  const removed = vi.spyOn(signal, "removeEventListener");
  const load = loadUsd("http://localhost/scene.usda", { signal });
  await expect(load).rejects.toMatchObject({
    code: "worker",
    message: "could not hand the request to the worker: a file could not be cloned",
  });
  expect(workers.map((worker) => worker.terminated)).toEqual([true]);
  expect(removed).toHaveBeenCalledWith("abort", expect.any(Function));
});
