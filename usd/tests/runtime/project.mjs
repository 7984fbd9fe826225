// One running runtime and a scratch project holding copies of the test scenes, for a test file:
// `useRuntimeProject()` registers the file's set-up and teardown; `runtime` and `root` are filled
// once it ran.
import { cp, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, before } from "node:test";
import { startRuntime } from "./runtime_client.mjs";

export const fixtures = resolve(import.meta.dirname, "../fixtures");
export let runtime;
export let root;

export function useRuntimeProject() {
  before(async () => {
    runtime = startRuntime();
    root = await mkdtemp(join(tmpdir(), "usd-runtime-"));
    await cp(join(fixtures, "scenes"), join(root, "scenes"), { recursive: true });
    await cp(join(fixtures, "scene"), join(root, "scene"), { recursive: true });
  });
  after(async () => {
    runtime.stop();
    await rm(root, { recursive: true, force: true });
  });
}

export const read = (path, query = {}) => runtime.ok({ op: "read", root, path, query });
export const write = (request) => runtime.send({ op: "write", root, request });

/** Every item of a paged view. */
export async function allPages(path, query) {
  const items = [];
  let cursor;
  do {
    const answer = await read(path, { ...query, cursor });
    items.push(...answer.result.items);
    cursor = answer.nextCursor;
  } while (cursor);
  return items;
}

/**
 * A scene as composition gives it: each prim's type and properties (values at the scene's reading
 * time, targets, samples). Asset values are left out: a copy elsewhere names the same files by
 * other paths.
 */
export async function composedScene(path) {
  const scene = {};
  for (const { path: prim, type } of await allPages(path, { view: "prims", limit: 64 })) {
    const properties = {};
    for (const p of await allPages(path, { view: "properties", prim, limit: 32 })) {
      const isAsset = p.type === "asset" || p.type === "asset[]";
      const samples =
        p.sampleCount > 0 && !isAsset
          ? await allPages(path, { view: "samples", prim, property: p.name, limit: 16 })
          : [];
      properties[p.name] = { ...p, value: isAsset ? "(asset)" : p.value, samples };
    }
    scene[prim] = { type, properties };
  }
  return scene;
}
