// The timeline's .usda read back through our own USD runtime (built by `make build`): the layer
// stack, the composed prims and the cube's translate samples.
import { resolve } from "node:path";
import { startRuntime } from "../../../usd/tests/runtime/runtime_client.mjs";

const runtimeDir = resolve(import.meta.dirname, "../../../build/usd/tools/runtime");

/** Every item of a paged view. */
async function allItems(runtime, root, path, query) {
  const items = [];
  let cursor;
  do {
    const answer = await runtime.ok({ op: "read", root, path, query: { ...query, cursor } });
    items.push(...answer.result.items);
    cursor = answer.nextCursor;
  } while (cursor);
  return items;
}

/** The entry layer `path` of the project at `root`, composed. */
export async function readComposed(root, path, prim, property) {
  const runtime = startRuntime(runtimeDir);
  try {
    return {
      layers: await allItems(runtime, root, path, { view: "layers" }),
      prims: await allItems(runtime, root, path, { view: "prims" }),
      samples: await allItems(runtime, root, path, { view: "samples", prim, property }),
    };
  } finally {
    runtime.stop();
  }
}
