// The Hub stand-in: revisions pinned per branch, trees, resolved files, scripted faults, the log.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { commitOf, startHub, type RunningHub } from "../hub/index.ts";

let hub: RunningHub;
const root = mkdtempSync(path.join(tmpdir(), "hub-"));

function put(file: string, text: string) {
  mkdirSync(path.dirname(path.join(root, file)), { recursive: true });
  writeFileSync(path.join(root, file), text);
}

before(async () => {
  put("models/acme/robot/scene/root.usda", "#usda 1.0\n");
  put("models/acme/robot/scene/parts/arm.usda", "#usda 1.0\n");
  put("datasets/acme/props/a b#1.usda", "#usda 1.0\n");
  hub = await startHub({ root, branches: ["main", "dev"] });
});
after(async () => {
  await hub.close();
  rmSync(root, { recursive: true, force: true });
});

const get = (url: string) => fetch(`${hub.url}${url}`);

test("a branch resolves to its fixed commit, a commit to itself, anything else is unknown", async () => {
  const main = commitOf("models", "acme/robot", "main");
  assert.match(main, /^[0-9a-f]{40}$/);
  assert.notEqual(main, commitOf("models", "acme/robot", "dev"));
  for (const revision of ["main", main]) {
    const answer = await get(`/api/models/acme/robot/revision/${revision}?expand%5B%5D=sha`);
    assert.deepEqual(await answer.json(), { id: "acme/robot", sha: main });
  }
  assert.equal((await get("/api/models/acme/robot/revision/nope")).status, 404);
  assert.equal((await get("/api/models/acme/other/revision/main")).status, 404);
});

test("trees list recursively under a folder; files resolve by branch or commit, kinds apart", async () => {
  const tree = await (await get("/api/models/acme/robot/tree/main/scene?recursive=true")).json();
  assert.deepEqual(
    tree.map((e: { type: string; path: string; size: number }) => [e.type, e.path, e.size]),
    [
      ["directory", "scene/parts", 0],
      ["file", "scene/parts/arm.usda", 10],
      ["file", "scene/root.usda", 10],
    ],
  );
  const commit = commitOf("models", "acme/robot", "main");
  assert.equal(await (await get(`/acme/robot/resolve/${commit}/scene/parts/arm.usda`)).text(), "#usda 1.0\n");
  assert.equal((await get("/datasets/acme/props/resolve/main/a%20b%231.usda")).status, 200);
  assert.equal((await get("/acme/props/resolve/main/a%20b%231.usda")).status, 404);
  assert.equal((await get("/acme/robot/resolve/main/../../../etc/passwd")).status, 404);
});

test("scripted faults: a status n times with retry-after, a missing or short sha, and the log", async () => {
  hub.fault("/acme/robot/resolve/main/scene/root.usda", { status: 503, times: 2, retryAfter: 3 });
  const first = await get("/acme/robot/resolve/main/scene/root.usda");
  assert.equal(first.status, 503);
  assert.equal(first.headers.get("retry-after"), "3");
  assert.equal((await get("/acme/robot/resolve/main/scene/root.usda")).status, 503);
  assert.equal((await get("/acme/robot/resolve/main/scene/root.usda")).status, 200);
  hub.fault("/api/models/acme/robot/revision/main", { sha: "missing" });
  assert.deepEqual(await (await get("/api/models/acme/robot/revision/main")).json(), { id: "acme/robot" });
  hub.fault("/api/models/acme/robot/revision/main", { sha: "short" });
  assert.equal((await (await get("/api/models/acme/robot/revision/main")).json()).sha.length, 12);
  hub.clearFaults();
  const logged = hub.requests.filter((r) => r.url.startsWith("/acme/robot/resolve/main/scene/root.usda"));
  assert.deepEqual(
    logged.map((r) => r.status),
    [503, 503, 200],
  );
});
