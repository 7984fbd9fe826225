import { beforeAll, describe, expect, it } from "vitest";
import { installFakeBridge } from "../support/fakeBridge";
import { expectRequest, json, stubFetch } from "../support/fakeFetch";
import { api, previewBudgetMessage, setAgentConnection } from "../../src/agent";
import { usdKeys } from "../../src/agent/usd";

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "t".repeat(64) });
});

type Call = () => Promise<unknown>;
const empty = { warnings: [], unsupported: [], warningCount: 0, unsupportedCount: 0 };

describe("USD requests", () => {
  it.each<[string, Call, string, unknown]>([
    ["status", () => api.usd.status(), "GET /usd/status", undefined],
    [
      "files",
      () => api.usd.files("p 1", "a b.usda"),
      "GET /projects/p%201/usd/files?path=a%20b.usda",
      undefined,
    ],
    [
      "read without a query sends an empty record",
      () => api.usd.read("p1", "s.usda"),
      "GET /projects/p1/usd?path=s.usda&query=%7B%7D",
      undefined,
    ],
    [
      "read of a view",
      () => api.usd.read("p1", "s.usda", { view: "prims", revision: "r&1", limit: 64 }),
      `GET /projects/p1/usd?path=s.usda&query=${encodeURIComponent('{"view":"prims","revision":"r&1","limit":64}')}`,
      undefined,
    ],
    [
      "write",
      () =>
        api.usd.write("p1", {
          path: "s.usda",
          revision: "r1",
          output: "s.edits.usda",
          action: "edit",
          edits: [{ op: "variant", prim: "/A", set: "look", selection: "" }],
        }),
      "POST /projects/p1/usd?receipt=true",
      {
        path: "s.usda",
        revision: "r1",
        output: "s.edits.usda",
        action: "edit",
        edits: [{ op: "variant", prim: "/A", set: "look", selection: "" }],
      },
    ],
    [
      "preview without a revision",
      () => api.usd.preview("p1", "s.usda"),
      "GET /projects/p1/usd/preview?path=s.usda",
      undefined,
    ],
    [
      "preview with an escaped revision",
      () => api.usd.preview("p1", "s.usda", "a/b c"),
      "GET /projects/p1/usd/preview?path=s.usda&revision=a%2Fb%20c",
      undefined,
    ],
  ])("%s", async (_case, call, request, body) => {
    const calls = stubFetch(() => json({}));
    await call();
    expectRequest(calls, request, body);
  });

  it.each<[string, Record<string, string>, unknown]>([
    ["no header answers the empty report", {}, empty],
    [
      "a header replaces the default",
      {
        "x-quillmoor-usd-report": encodeURIComponent(
          JSON.stringify({ warnings: ["w"], unsupported: [], warningCount: 40, unsupportedCount: 0 }),
        ),
      },
      { warnings: ["w"], unsupported: [], warningCount: 40, unsupportedCount: 0 },
    ],
  ])("preview report: %s", async (_case, headers, report) => {
    stubFetch(
      () =>
        new Response(new Uint8Array([1, 2, 3]), {
          headers: { "content-type": "model/gltf-binary", ...headers },
        }),
    );
    const preview = await api.usd.preview("p1", "s.usda", "r");
    expect(preview.report).toEqual(report);
    expect(preview.blob.size).toBe(3);
  });

  it.each([["%E0%A4%A"], ["not json"], [encodeURIComponent("[1]")]])(
    "a bad report header %s fails the call",
    async (value) => {
      stubFetch(() => new Response(new Uint8Array([1]), { headers: { "x-quillmoor-usd-report": value } }));
      await expect(api.usd.preview("p1", "s.usda")).rejects.toThrow();
    },
  );

  it("fails a preview over 64 MiB with the budget error", async () => {
    stubFetch(() => new Response("x", { headers: { "content-length": String(64 * 1024 * 1024 + 1) } }));
    await expect(api.usd.preview("p1", "s.usda")).rejects.toThrow(previewBudgetMessage);
  });

  it("names the query keys beside the resource", () => {
    expect(usdKeys.runtime()).toEqual(["usd-runtime"]);
    expect(usdKeys.scene("p", "s")).toEqual(["usd-scene", "p", "s"]);
    expect(usdKeys.prims("p", "s", "r")).toEqual(["usd-prims", "p", "s", "r"]);
    expect(usdKeys.details("p", "s", "r", "/A", "variants")).toEqual([
      "usd-details",
      "p",
      "s",
      "r",
      "/A",
      "variants",
    ]);
    expect(usdKeys.samples("p", "s", "r", "/A", "x")).toEqual(["usd-samples", "p", "s", "r", "/A", "x"]);
  });
});
