// @vitest-environment node
// Loads from the Hub stand-in: pinning the revision, preloading sibling layers, retries.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { fanMesh, layer, triangle } from "./support/scenes";
import { runLoad } from "./support/runLoad";
import { startHub, type RunningHub } from "./support/servers";

const root = mkdtempSync(path.join(tmpdir(), "usd-hub-"));
let hub: RunningHub;
let origins: string[];

function put(file: string, content: string) {
  const full = path.join(root, file);
  mkdirSync(path.dirname(full), { recursive: true });
  writeFileSync(full, content);
}

beforeAll(async () => {
  // A package: the marker beside the root; an extra layer nobody names.
  put("models/acme/robot/pkg/com.nvidia.simready.packaging.json", "{}");
  put("models/acme/robot/pkg/root.usda", layer(triangle("Tri")));
  put("models/acme/robot/pkg/extra.usda", layer(triangle("Extra")));
  // No package: one scene naming a part, one standing alone.
  put("datasets/acme/props/set/root.usda", layer("", ["./parts/a.usda"]));
  put("datasets/acme/props/set/single.usda", layer(triangle("Alone")));
  put("datasets/acme/props/set/parts/a.usda", layer(triangle("A")));
  put("datasets/acme/props/set/parts/b.usda", layer(triangle("B")));
  // Budget: the root arrives late, after the preloads took most of the bytes.
  put("models/acme/budget/scene/com.nvidia.simready.packaging.json", "{}");
  put("models/acme/budget/scene/part.usda", layer(triangle("Part")));
  put("models/acme/budget/scene/root.usda", layer(fanMesh("Root", 8), ["./part.usda"]));
  put("models/acme/budget/scene/z-extra.usda", layer(fanMesh("Extra", 60)));
  hub = await startHub({ root });
  origins = [hub.url];
});
beforeEach(async () => {
  await hub.settled();
  hub.clearFaults();
  hub.requests.length = 0;
});
afterAll(async () => {
  await hub?.close();
  rmSync(root, { recursive: true, force: true });
});

const asked = () => hub.requests.map((r) => r.url);
async function load(url: string, request: object = {}) {
  const outcome = await runLoad({ url, ...request }, { hubOrigins: origins });
  await hub.settled();
  return outcome;
}
/** Holds a file back, so that the sibling listing arrives while layers still load. */
const holdBack = (kind: "models" | "datasets", repo: string, file: string) =>
  hub.fault(`/${kind === "datasets" ? "datasets/" : ""}${repo}/resolve/${hub.commitOf(kind, repo)}/${file}`, {
    delayMs: 300,
  });

describe("pinning", () => {
  it("main is rewritten to the Hub's commit and every later URL carries it", async () => {
    const commit = hub.commitOf("datasets", "acme/props");
    const fetched = vi.spyOn(globalThis, "fetch");
    const outcome = await load(`${hub.url}/datasets/acme/props/resolve/main/set/root.usda?download=true`);
    const calls = fetched.mock.calls.map(([url, init]) => [String(url), init]);
    fetched.mockRestore();
    expect(outcome.error).toBeUndefined();
    // The pinned root is fetched plainly, as the root is; the layers it names as other files are.
    const pinnedRoot = `${hub.url}/datasets/acme/props/resolve/${commit}/set/root.usda?download=true`;
    expect(calls.filter(([url]) => url === pinnedRoot)).toEqual([[pinnedRoot, undefined]]);
    expect(calls.find(([url]) => String(url).endsWith("/set/parts/a.usda"))?.[1]).toEqual({
      credentials: "same-origin",
      referrerPolicy: "no-referrer",
    });
    expect(asked()).toContain(`/api/datasets/acme/props/revision/main?expand%5B%5D=sha`);
    expect(asked()).toContain(`/datasets/acme/props/resolve/${commit}/set/root.usda?download=true`);
    expect(asked()).toContain(`/datasets/acme/props/resolve/${commit}/set/parts/a.usda`);
    expect(asked().filter((u) => u.includes("/resolve/main/"))).toEqual([]);
  });

  it("a 40-digit commit is never asked about", async () => {
    const commit = hub.commitOf("models", "acme/robot");
    const outcome = await load(`${hub.url}/acme/robot/resolve/${commit}/pkg/root.usda`);
    expect(outcome.error).toBeUndefined();
    expect(asked().filter((u) => u.includes("/revision/"))).toEqual([]);
  });

  it.each([["missing"], ["short"]] as const)("a %s sha keeps the URL unpinned", async (sha) => {
    hub.fault("/api/models/acme/robot/revision/main", { sha });
    const outcome = await load(`${hub.url}/acme/robot/resolve/main/pkg/root.usda`);
    expect(outcome.error).toBeUndefined();
    expect(asked()).toContain("/acme/robot/resolve/main/pkg/root.usda");
  });
});

describe("siblings", () => {
  it("the package marker preloads at once", async () => {
    holdBack("models", "acme/robot", "pkg/root.usda");
    const outcome = await load(`${hub.url}/acme/robot/resolve/main/pkg/root.usda`);
    expect(outcome.error).toBeUndefined();
    const commit = hub.commitOf("models", "acme/robot");
    expect(asked()).toContain(`/acme/robot/resolve/${commit}/pkg/extra.usda`);
    expect(outcome.meta?.instances).toHaveLength(1);
  });

  it("without the marker, only after the root named another layer", async () => {
    holdBack("datasets", "acme/props", "set/parts/a.usda");
    await load(`${hub.url}/datasets/acme/props/resolve/main/set/root.usda`);
    expect(asked().some((u) => u.endsWith("/set/parts/b.usda"))).toBe(true);
  });

  it("a single-layer scene outside a package preloads nothing", async () => {
    holdBack("datasets", "acme/props", "set/single.usda");
    const outcome = await load(`${hub.url}/datasets/acme/props/resolve/main/set/single.usda`);
    expect(outcome.error).toBeUndefined();
    expect(asked().filter((u) => u.includes("/resolve/"))).toHaveLength(1);
    expect(asked().some((u) => u.includes("/tree/"))).toBe(true);
  });

  it("a failing tree means no siblings, without a warning", async () => {
    hub.fault("/api/models/acme/robot/tree/" + hub.commitOf("models", "acme/robot") + "/pkg", {
      status: 500,
    });
    const outcome = await load(`${hub.url}/acme/robot/resolve/main/pkg/root.usda`);
    expect(outcome.warnings).toEqual([]);
    expect(asked().some((u) => u.endsWith("/extra.usda"))).toBe(false);
  });

  it("a required layer past maxLayerBytes drops the preloads first; they never fail the load", async () => {
    const commit = hub.commitOf("models", "acme/budget");
    hub.fault(`/acme/budget/resolve/${commit}/scene/root.usda`, { delayMs: 400 });
    const outcome = await load(`${hub.url}/acme/budget/resolve/main/scene/root.usda`, {
      maxLayerBytes: 3000,
    });
    expect(outcome.error).toBeUndefined();
    expect(outcome.meta?.instances).toHaveLength(2);
    // The part was preloaded, dropped with the rest, and asked for again.
    expect(asked().filter((u) => u.endsWith("/scene/part.usda"))).toHaveLength(2);
  });
});

describe("retries", () => {
  it("503 twice then 200 loads", async () => {
    const commit = hub.commitOf("models", "acme/robot");
    hub.fault(`/acme/robot/resolve/${commit}/pkg/root.usda`, { status: 503, times: 2 });
    const outcome = await load(`${hub.url}/acme/robot/resolve/main/pkg/root.usda`);
    expect(outcome.error).toBeUndefined();
    expect(hub.requests.filter((r) => r.url.endsWith("/pkg/root.usda")).map((r) => r.status)).toEqual([
      503, 503, 200,
    ]);
  });

  it("four 503s fail the root with its status", async () => {
    const commit = hub.commitOf("models", "acme/robot");
    const url = `${hub.url}/acme/robot/resolve/${commit}/pkg/root.usda`;
    hub.fault(new URL(url).pathname, { status: 503, times: 4 });
    const { error } = await load(url);
    expect(error).toEqual({
      type: "error",
      code: "fetch",
      message: `could not fetch ${url} (HTTP 503)`,
      url,
      status: 503,
    });
  });
});
