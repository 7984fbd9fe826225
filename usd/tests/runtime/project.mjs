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
