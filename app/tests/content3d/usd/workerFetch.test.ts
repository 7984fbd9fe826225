// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { hubSiblingLayers, pinHubRevision } from "../../../src/content3d/usd/hub";
import {
  localPathOf,
  localUrl,
  normalizeProjectPath,
  serveLocalFile,
} from "../../../src/content3d/usd/localFiles";
import { fetchWithRetry, workerFetch } from "../../../src/content3d/usd/workerFetch";

const hub = "https://hub.test";
const answer = (status: number, headers: Record<string, string> = {}, body = "") =>
  new Response(status === 204 ? null : body, { status, headers });

describe("workerFetch", () => {
  it.each([
    ["local:///root.usda", "local:///a.usda", "served"],
    ["local:///root.usda", "https://x.test/a.usda", "fetched"],
    ["https://x.test/root.usda", "local:///a.usda", "only http(s) URLs are fetched: local:///a.usda"],
    ["https://x.test/root.usda", "file:///etc/passwd", "only http(s) URLs are fetched: file:///etc/passwd"],
    ["https://x.test/root.usda", "no url at all", "not a URL: no url at all"],
  ])("root %s, layer %s: %s", async (rootUrl, url, outcome) => {
    const fetchStub = vi.fn(async () => answer(200, {}, "net"));
    vi.stubGlobal("fetch", fetchStub);
    try {
      const get = workerFetch(rootUrl, { "a.usda": new TextEncoder().encode("mem") });
      if (outcome === "served") expect(await (await get(url)).text()).toBe("mem");
      else if (outcome === "fetched") {
        expect(await (await get(url)).text()).toBe("net");
        expect(fetchStub).toHaveBeenCalledWith(url, {
          credentials: "same-origin",
          referrerPolicy: "no-referrer",
        });
      } else await expect(get(url)).rejects.toThrow(new TypeError(outcome));
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it.each([
    ["scenes/my scene.usda", "local:///scenes/my%20scene.usda"],
    ["a#b/c?d%e.usda", "local:///a%23b/c%3Fd%25e.usda"],
    ["ü/ß.usda", "local:///%C3%BC/%C3%9F.usda"],
  ])("the project path %j is encoded per segment and decoded back", (path, url) => {
    expect(localUrl(path)).toBe(url);
    expect(localPathOf(url)).toBe(path);
  });

  it.each([
    ["./a/b.usda", "a/b.usda"],
    ["/././/a\\b.usda", "a/b.usda"],
    ["a/./b.usda", "a/./b.usda"],
  ])("normalises %j to %j", (path, normal) => {
    expect(normalizeProjectPath(path)).toBe(normal);
  });

  it("answers 404 for a path that is not held or cannot be decoded", async () => {
    const files = Object.assign(Object.create(null), { "a.usda": new Uint8Array([1]) });
    expect(serveLocalFile(files, "local:///b.usda").status).toBe(404);
    expect(serveLocalFile(files, "local:///%E0%A4%A.usda").status).toBe(404);
    expect(serveLocalFile(files, "local:///__proto__").status).toBe(404);
    expect(serveLocalFile(files, "local:///a.usda").status).toBe(200);
  });
});

describe("fetchWithRetry", () => {
  const sequence = (...responses: (() => Response)[]) => {
    const fetchFn = vi.fn(async () => (responses.shift() ?? (() => answer(200)))());
    return fetchFn;
  };

  it("retries 503 twice, then reads the body, charging each chunk", async () => {
    const waits: number[] = [];
    const fetchFn = sequence(
      () => answer(503),
      () => answer(503),
      () => answer(200, {}, "done"),
    );
    const charged: number[] = [];
    const bytes = await fetchWithRetry("https://x.test/a", (n) => charged.push(n), {
      fetchFn,
      sleep: async (ms) => void waits.push(ms),
      random: () => 0.5,
    });
    expect(new TextDecoder().decode(bytes)).toBe("done");
    expect(charged.reduce((a, b) => a + b, 0)).toBe(4);
    expect(waits).toEqual([750, 1500]);
  });

  it("a fourth 503 raises with its status", async () => {
    const fetchFn = sequence(...Array.from({ length: 4 }, () => () => answer(503)));
    await expect(
      fetchWithRetry("https://x.test/a", () => {}, { fetchFn, sleep: async () => {} }),
    ).rejects.toMatchObject({
      name: "UsdLoadError",
      code: "fetch",
      message: "HTTP 503 for https://x.test/a",
      status: 503,
    });
    expect(fetchFn).toHaveBeenCalledTimes(4);
  });

  it("waits 10 s at most for retry-after 30, on a fake clock", async () => {
    vi.useFakeTimers();
    try {
      const fetchFn = sequence(
        () => answer(429, { "retry-after": "30" }),
        () => answer(200, {}, "ok"),
      );
      const done = fetchWithRetry("https://x.test/a", () => {}, { fetchFn });
      await vi.advanceTimersByTimeAsync(9_999);
      expect(fetchFn).toHaveBeenCalledTimes(1);
      await vi.advanceTimersByTimeAsync(1);
      expect(new TextDecoder().decode(await done)).toBe("ok");
      expect(fetchFn).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it("a charge that raises cancels the body and propagates; no body gives zero bytes", async () => {
    const fetchFn = sequence(() => answer(200, {}, "x"));
    await expect(
      fetchWithRetry(
        "https://x.test/a",
        () => {
          throw new Error("over budget");
        },
        { fetchFn },
      ),
    ).rejects.toThrow("over budget");
    expect(
      (await fetchWithRetry("https://x.test/b", () => {}, { fetchFn: async () => answer(204) })).length,
    ).toBe(0);
  });
});

describe("Hub steps", () => {
  const file = `${hub}/datasets/acme/props/resolve/main/set/parts/a.usda`;

  it.each([
    [
      `${hub}/acme/robot/resolve/main/x.usda`,
      { sha: "a".repeat(40) },
      `${hub}/acme/robot/resolve/${"a".repeat(40)}/x.usda`,
    ],
    [
      `${hub}/acme/robot/resolve/main/x.usda`,
      { sha: "A".repeat(40) },
      `${hub}/acme/robot/resolve/main/x.usda`,
    ],
    [`${hub}/acme/robot/resolve/main/x.usda`, "not json", `${hub}/acme/robot/resolve/main/x.usda`],
    [
      `https://elsewhere.test/acme/robot/resolve/main/x.usda`,
      { sha: "a".repeat(40) },
      `https://elsewhere.test/acme/robot/resolve/main/x.usda`,
    ],
  ])("pins %s", async (url, body, pinned) => {
    const fetchFn = async () => answer(200, {}, typeof body === "string" ? body : JSON.stringify(body));
    expect(await pinHubRevision(url, fetchFn, [hub])).toBe(pinned);
  });

  it("caps the siblings at 256 files and 64 MiB, taking smaller later ones", async () => {
    const entries = [
      { type: "file", path: "set/outside.usda", size: 1 },
      { type: "file", path: "set/parts/huge.usd", size: 67_108_000 },
      { type: "file", path: "set/parts/big.usdc", size: 1_000 },
      { type: "directory", path: "set/parts", size: 0 },
      { type: "file", path: "set/parts/texture.png", size: 10 },
      { type: "file", path: "other/x.usda", size: 10 },
      ...Array.from({ length: 300 }, (_, i) => ({ type: "file", path: `set/parts/p${i}.USDA`, size: 1 })),
    ];
    const fetchFn = vi.fn(async () => answer(200, {}, JSON.stringify(entries)));
    const { siblings, eager } = await hubSiblingLayers(file, fetchFn, [hub]);
    expect(fetchFn).toHaveBeenCalledWith(`${hub}/api/datasets/acme/props/tree/main/set?recursive=true`);
    expect(eager).toBe(false);
    expect(siblings).toHaveLength(256);
    expect(siblings.slice(0, 2)).toEqual([
      { url: `${hub}/datasets/acme/props/resolve/main/set/parts/huge.usd`, size: 67_108_000 },
      { url: `${hub}/datasets/acme/props/resolve/main/set/parts/p0.USDA`, size: 1 },
    ]);
  });

  it("a package marker in the parent makes it the base folder, with escaped paths", async () => {
    const entries = [
      { type: "file", path: "set/com.nvidia.simready.packaging.json", size: 2 },
      { type: "file", path: "set/a #1?%.usda", size: 5 },
    ];
    const { siblings, eager } = await hubSiblingLayers(
      file,
      async () => answer(200, {}, JSON.stringify(entries)),
      [hub],
    );
    expect(eager).toBe(true);
    expect(siblings).toEqual([
      { url: `${hub}/datasets/acme/props/resolve/main/set/a %231%3F%25.usda`, size: 5 },
    ]);
  });

  it.each([
    [`${hub}/acme/robot/resolve/main/top.usda`],
    [`https://elsewhere.test/acme/robot/resolve/main/set/a.usda`],
  ])("%s has no siblings", async (url) => {
    const fetchFn = vi.fn(async () => answer(200, {}, "[]"));
    expect(await hubSiblingLayers(url, fetchFn, [hub])).toEqual({ siblings: [], eager: false });
    expect(fetchFn).not.toHaveBeenCalled();
  });
});
