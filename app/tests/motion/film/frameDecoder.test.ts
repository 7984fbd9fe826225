// @vitest-environment node
// Film frames decoded in a worker, and the page's own decode where the browser decodes off the page
// by itself or the worker cannot serve: no worker at all, a worker that cannot start its script,
// a PNG the worker cannot decode.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { frameDecoder } from "../../../src/motion/film/frameDecoder";

type Answer = "bitmap" | "undecodable" | "silent";

class FakeWorker {
  static made: FakeWorker[] = [];
  static answer: Answer = "bitmap";
  static failToStart = false;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  terminated = false;
  posted: { id: number; png: Blob }[] = [];
  constructor(readonly url: string) {
    if (FakeWorker.failToStart) throw new Error("refused");
    FakeWorker.made.push(this);
  }
  postMessage(message: { id: number; png: Blob }) {
    this.posted.push(message);
    const { id } = message;
    if (FakeWorker.answer === "silent") return;
    const bitmap = FakeWorker.answer === "bitmap" ? workerBitmap() : undefined;
    queueMicrotask(() => this.onmessage?.({ data: { id, bitmap } }));
  }
  terminate() {
    this.terminated = true;
  }
}

const workerBitmap = () => ({ from: "worker", close: vi.fn() });
const pageBitmap = { from: "page", close: vi.fn() };
const png = new Blob([new Uint8Array([137, 80, 78, 71])], { type: "image/png" });
const onPage = vi.fn();
const revoked: string[] = [];

beforeEach(() => {
  FakeWorker.made = [];
  FakeWorker.answer = "bitmap";
  FakeWorker.failToStart = false;
  revoked.length = 0;
  onPage.mockReset().mockResolvedValue(pageBitmap);
  vi.stubGlobal("createImageBitmap", onPage);
  vi.stubGlobal("Worker", FakeWorker);
  vi.spyOn(URL, "createObjectURL").mockReturnValue("blob:decoder");
  vi.spyOn(URL, "revokeObjectURL").mockImplementation((url) => void revoked.push(url));
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("frameDecoder", () => {
  it("decodes in its worker and ends it, with its script's address, on close", async () => {
    const decoder = frameDecoder();
    const bitmap = await decoder.decode(png);
    expect(bitmap).toMatchObject({ from: "worker" });
    expect(onPage).not.toHaveBeenCalled();
    const [worker] = FakeWorker.made;
    expect(worker.posted.map(({ png: sent }) => sent)).toEqual([png]);
    decoder.close();
    expect(worker.terminated).toBe(true);
    expect(revoked).toEqual(["blob:decoder"]);
    // Later frames, if any, are decoded on the page.
    await expect(decoder.decode(png)).resolves.toBe(pageBitmap);
  });

  it.each([
    { case: "no workers in this browser", setup: () => vi.stubGlobal("Worker", undefined) },
    {
      case: "a browser that decodes off the page itself",
      setup: () => vi.stubGlobal("ImageDecoder", class {}),
    },
    {
      case: "a worker that cannot be made",
      setup: () => {
        FakeWorker.failToStart = true;
      },
    },
  ])("decodes on the page with $case", async ({ setup }) => {
    setup();
    const decoder = frameDecoder();
    await expect(decoder.decode(png)).resolves.toBe(pageBitmap);
    expect(onPage).toHaveBeenCalledWith(png);
    decoder.close();
    expect(revoked).toEqual(FakeWorker.failToStart ? ["blob:decoder"] : []);
  });

  it("hands a PNG the worker cannot decode to the page, whose own failure is the answer", async () => {
    FakeWorker.answer = "undecodable";
    onPage.mockRejectedValueOnce(
      new DOMException("The source image could not be decoded.", "InvalidStateError"),
    );
    const decoder = frameDecoder();
    await expect(decoder.decode(png)).rejects.toThrow("The source image could not be decoded.");
    // The worker stays for the next frame.
    FakeWorker.answer = "bitmap";
    await expect(decoder.decode(png)).resolves.toMatchObject({ from: "worker" });
    decoder.close();
  });

  it("moves a frame waiting on a worker that fails to the page, and every later frame", async () => {
    FakeWorker.answer = "silent";
    const decoder = frameDecoder();
    const waiting = decoder.decode(png);
    const [worker] = FakeWorker.made;
    worker.onerror?.();
    await expect(waiting).resolves.toBe(pageBitmap);
    expect(worker.terminated).toBe(true);
    await expect(decoder.decode(png)).resolves.toBe(pageBitmap);
    expect(worker.posted).toHaveLength(1);
  });

  it("closes a bitmap that answers no waiting frame", () => {
    const decoder = frameDecoder();
    const stray = workerBitmap();
    FakeWorker.made[0].onmessage?.({ data: { id: 7, bitmap: stray } });
    expect(stray.close).toHaveBeenCalledOnce();
    decoder.close();
  });
});
