// @vitest-environment node
// What a load raises on the page side: bad options, an abort, the module, the worker and its messages.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { loadUsd } from "../../../src/content3d/usd/loadUsd";
import { emptyMeta as meta } from "./support/emptyMeta";
import type { UsdWorkerMessage } from "../../../src/content3d/usd/types";

// The smallest module there is: the header alone.
const emptyModule = new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]);
let moduleAnswers: Response[] = [];
let moduleFetches: string[] = [];
// Each test names its own module: compiled modules are kept per address for the whole page.
let wasmUrl = "";
let nextModule = 0;

let script: (worker: FakeWorker) => void = () => {};
const workers: FakeWorker[] = [];

class FakeWorker {
  onmessage: ((event: { data: UsdWorkerMessage }) => void) | null = null;
  onerror: ((event: { message: string; preventDefault(): void }) => void) | null = null;
  terminated = false;
  constructor() {
    workers.push(this);
  }
  postMessage() {
    queueMicrotask(() => script(this));
  }
  send(...messages: UsdWorkerMessage[]) {
    for (const data of messages) this.onmessage?.({ data });
  }
  fail(message: string) {
    this.onerror?.({ message, preventDefault() {} });
  }
  terminate() {
    this.terminated = true;
  }
}

beforeEach(() => {
  wasmUrl = `http://localhost/usd-${nextModule++}.wasm`;
  moduleAnswers = [];
  moduleFetches = [];
  workers.length = 0;
  script = () => {};
  vi.stubGlobal("Worker", FakeWorker);
  vi.stubGlobal("fetch", async (url: string) => {
    moduleFetches.push(url);
    return moduleAnswers.shift() ?? new Response(emptyModule);
  });
});
afterEach(() => vi.unstubAllGlobals());

const load = (options: Parameters<typeof loadUsd>[1] = {}) =>
  loadUsd("http://localhost/scene.usda", { wasmUrl, ...options });

describe("loadUsd failures", () => {
  it("refuses a maxConcurrentFetches that is not a positive integer", async () => {
    for (const bad of [0, 1.5, -2])
      await expect(load({ maxConcurrentFetches: bad })).rejects.toThrow(
        new RangeError(`maxConcurrentFetches must be a positive integer, got ${bad}`),
      );
    expect(moduleFetches).toEqual([]);
  });

  it("raises aborted for a signal aborted at the start or while the module compiles", async () => {
    const early = new AbortController();
    early.abort("gone");
    await expect(load({ signal: early.signal })).rejects.toMatchObject({
      name: "UsdLoadError",
      code: "aborted",
      message: "the load was aborted",
      cause: "gone",
    });
    const late = new AbortController();
    let answer!: (response: Response) => void;
    vi.stubGlobal("fetch", () => new Promise<Response>((resolve) => (answer = resolve)));
    const loading = load({ signal: late.signal });
    late.abort();
    await expect(loading).rejects.toMatchObject({ code: "aborted", message: "the load was aborted" });
    answer(new Response(emptyModule));
    expect(workers).toEqual([]);
  });

  it("needs Web Workers", async () => {
    vi.stubGlobal("Worker", undefined);
    await expect(load()).rejects.toMatchObject({
      code: "worker",
      message: "loading needs Web Workers: call loadUsd in a browser",
    });
  });

  it("raises fetch with status 404 for a root that is not among the files", async () => {
    const files = { "scenes/other.usda": new Uint8Array(1) };
    await expect(loadUsd("./scenes/root.usda", { wasmUrl, files })).rejects.toMatchObject({
      code: "fetch",
      message: "the root layer ./scenes/root.usda is not in files",
      status: 404,
    });
  });

  it("compiles a module once for two loads, and a failed compile is retried by the next load", async () => {
    moduleAnswers = [new Response("", { status: 503 })];
    await expect(load()).rejects.toMatchObject({
      code: "worker",
      message: `could not load the WASM module from ${wasmUrl}: HTTP 503`,
    });
    moduleAnswers = [new Response(new Uint8Array([1, 2, 3]))];
    await expect(load()).rejects.toMatchObject({
      code: "worker",
      message: expect.stringMatching(new RegExp(`^could not load the WASM module from ${wasmUrl}: .+`)),
    });
    script = (worker) =>
      worker.send({ type: "meta", meta }, { type: "scene", stats: { warnings: [] } as never });
    await Promise.all([load(), load()]);
    expect(moduleFetches).toEqual([wasmUrl, wasmUrl, wasmUrl]);
  });

  it("raises worker when the worker does not start", async () => {
    vi.stubGlobal(
      "Worker",
      class {
        constructor() {
          throw new Error("blocked by the page's policy");
        }
      },
    );
    await expect(load()).rejects.toMatchObject({
      code: "worker",
      message: "could not start the worker: blocked by the page's policy",
    });
  });

  it.each<[string, (worker: FakeWorker) => void, object]>([
    [
      "a worker script that ran out of memory",
      (worker) => worker.fail("RangeError: Out of memory"),
      { code: "compose", message: "scene too large to load: ran out of memory: RangeError: Out of memory" },
    ],
    [
      "a worker script that failed otherwise",
      (worker) => worker.fail("SyntaxError: bad token"),
      { code: "worker", message: "SyntaxError: bad token" },
    ],
    [
      "a worker script that failed without a text",
      (worker) => worker.fail(""),
      { code: "worker", message: "the worker failed" },
    ],
    [
      "geometry before the metadata",
      (worker) => worker.send({ type: "geometry", index: 0, meta: null, arrays: null }),
      { code: "worker", message: "could not build the scene: the worker sent the scene before its metadata" },
    ],
    [
      "an error the worker reported",
      (worker) =>
        worker.send({
          type: "error",
          code: "fetch",
          message: "could not fetch http://localhost/scene.usda (HTTP 404)",
          url: "http://localhost/scene.usda",
          status: 404,
        }),
      {
        code: "fetch",
        message: "could not fetch http://localhost/scene.usda (HTTP 404)",
        url: "http://localhost/scene.usda",
        status: 404,
      },
    ],
  ])("fails on %s and ends the worker", async (_name, run, raised) => {
    script = run;
    await expect(load()).rejects.toMatchObject({ name: "UsdLoadError", ...raised });
    expect(workers.map((worker) => worker.terminated)).toEqual([true]);
  });

  it("raises aborted when the signal aborts while the worker runs", async () => {
    const controller = new AbortController();
    script = () => controller.abort();
    await expect(load({ signal: controller.signal })).rejects.toMatchObject({ code: "aborted" });
    expect(workers.map((worker) => worker.terminated)).toEqual([true]);
  });
});
