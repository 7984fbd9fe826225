// @vitest-environment node
// The layer budget around preloads, with a stand-in loader and streams the test releases chunk by chunk.
import { describe, expect, it } from "vitest";
import { loadLayers } from "../../../src/content3d/usd/loadLayers";
import { emptyLoadStats } from "../../../src/content3d/usd/runUsdLoad";

const rootUrl = "https://hub.test/root.usda";
const partUrl = "https://hub.test/part.usda";

/** A loader whose root names the part, and which composes at once. */
function standInLoader(onAdd: (path: string) => void) {
  return class {
    layers = new Set<string>();
    addLayer(path: string) {
      this.layers.add(path);
      onAdd(path);
      return path === rootUrl ? [partUrl] : [];
    }
    has(path: string) {
      return this.layers.has(path);
    }
    markUnavailable() {}
    compose() {
      return [];
    }
    takeScene() {
      return { meta: () => "{}" };
    }
    free() {}
  };
}

/** An answer whose chunks wait for their gate: the first at once, the others once the gate opens. */
function gatedAnswer(sizes: number[], gate: Promise<void>, onFirstRead: () => void) {
  let sent = 0;
  return new Response(
    new ReadableStream<Uint8Array>({
      async pull(controller) {
        if (sent === 1) {
          onFirstRead();
          await gate;
        }
        if (sent === sizes.length) controller.close();
        else controller.enqueue(new Uint8Array(sizes[sent++]));
      },
    }),
  );
}

describe("loadLayers", () => {
  it("charges a claimed preload's later chunks as a required layer's, failing past the budget", async () => {
    let rootAdded!: () => void;
    const claimed = new Promise<void>((resolve) => (rootAdded = resolve));
    let partStarted!: () => void;
    const preloadRunning = new Promise<void>((resolve) => (partStarted = resolve));
    const asked: string[] = [];
    const load = loadLayers({
      api: { UsdLoader: standInLoader((path) => path === rootUrl && rootAdded()) } as never,
      rootUrl,
      fetchFn: async (url) => {
        asked.push(url);
        if (url === partUrl) return gatedAnswer([10, 100, 100], claimed, partStarted);
        // The root arrives once the preload has delivered its first chunk, so the root claims it.
        await preloadRunning;
        return new Response(new Uint8Array(20));
      },
      maxConcurrentFetches: 2,
      maxLayerBytes: 100,
      maxLayers: 10,
      maxInstances: 10,
      siblings: Promise.resolve({ siblings: [{ url: partUrl, size: 10 }], eager: true }),
      stats: emptyLoadStats(),
      warnings: [],
      progress: () => {},
    });
    await expect(load).rejects.toMatchObject({
      code: "fetch",
      message: `resource limit exceeded: layers exceed maxLayerBytes (100 bytes) at ${partUrl}`,
    });
    // The claimed layer is not fetched a second time.
    expect(asked).toEqual([rootUrl, partUrl]);
  });
});
