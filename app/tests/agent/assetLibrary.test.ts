import { beforeAll, describe, expect, it } from "vitest";
import { installFakeBridge } from "../support/fakeBridge";
import { expectRequest, json, stubFetch } from "../support/fakeFetch";
import { api, setAgentConnection } from "../../src/agent";

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "0123456789abcdef".repeat(4) });
});

describe("asset library requests", () => {
  it.each<[string, () => Promise<unknown>, string, unknown]>([
    [
      "a first search",
      () => api.assetLibrary.search("chair"),
      "POST /asset-library",
      { query: "chair", offset: 0, filters: {} },
    ],
    [
      "a search with an unchosen source left out",
      () => api.assetLibrary.search("", 24, { provider: "", format: "usd" }),
      "POST /asset-library",
      { query: "", offset: 24, filters: { format: "usd" } },
    ],
    [
      "a package's details",
      () => api.assetLibrary.detail("nvidia/pallet"),
      "POST /asset-library",
      { id: "nvidia/pallet" },
    ],
    [
      "an import into an escaped project",
      () => api.assetLibrary.import("p 1", "nvidia/pallet", undefined, "pallet.usdz"),
      "POST /projects/p%201/asset-library",
      { id: "nvidia/pallet", variant: "pallet.usdz" },
    ],
  ])("%s", async (_, call, request, body) => {
    const calls = stubFetch(() => json({ items: [], total: 0, nextOffset: null, path: "x" }));
    await call();
    expectRequest(calls, request, body);
  });

  it.each([
    [33_554_432, true],
    [33_554_433, false],
  ])("a %i-byte preview within the 32 MiB budget passes: %s", async (size, passes) => {
    const calls = stubFetch(
      () => new Response(new Uint8Array(size), { headers: { "content-type": "model/gltf-binary" } }),
    );
    const preview = api.assetLibrary.preview("scenario/robot", "robot.glb");
    if (passes) await expect(preview).resolves.toHaveProperty("size", size);
    else await expect(preview).rejects.toThrow("This model exceeds the preview memory budget.");
    expectRequest(calls, "POST /asset-library", {
      id: "scenario/robot",
      variant: "robot.glb",
      preview: true,
    });
  });

  it("an aborted import rejects", async () => {
    stubFetch(({ init }) => {
      const signal = init.signal;
      if (signal?.aborted) return Promise.reject(signal.reason as Error);
      return new Promise<Response>((_, reject) =>
        signal?.addEventListener("abort", () => reject(signal.reason as Error)),
      );
    });
    const controller = new AbortController();
    const running = api.assetLibrary.import("p1", "a", controller.signal, "a.glb");
    controller.abort(new Error("stopped"));
    await expect(running).rejects.toThrow("stopped");
  });

  it("an agent error answers with its message", async () => {
    stubFetch(() => json({ error: "Hub unreachable" }, { status: 502 }));
    await expect(api.assetLibrary.search("x")).rejects.toThrow("Hub unreachable");
  });
});
