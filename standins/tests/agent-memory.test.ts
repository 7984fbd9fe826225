// Memory: items as files in the home's and the project's memory folders, forgetting archives,
// tidying merges twins, and runs count the items they get and save what a `[remember]` run learned.
import assert from "node:assert/strict";
import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, test } from "node:test";
import { agentForFile, type Json } from "./helpers.ts";

const agent = agentForFile();
let project = "";

async function ensureProject(): Promise<void> {
  project ||= (await agent.call("POST", "/projects", { name: "Mem", template: "react-xr-developer" })).body
    .id;
}

const add = (scope: string, title: string, body = "b", kind = "preference", query = "") =>
  agent.call("POST", `/memory${query}`, { scope, kind, title, body });
const lists = async (query = "") => (await agent.call("GET", `/memory${query}`)).body;

describe("memory items", () => {
  test("are added with every field, the project's in the project's folder", async () => {
    await ensureProject();
    assert.equal((await add("user", "Tabs", "Use tabs.\nAlways.")).status, 204);
    assert.equal((await add("project", "Metres", "b", "convention", `?projectId=${project}`)).status, 204);
    const { user, project: items } = await lists(`?projectId=${project}`);
    assert.deepEqual(Object.keys(user[0]).sort(), [
      "body",
      "createdAt",
      "id",
      "kind",
      "pinned",
      "provenance",
      "scope",
      "stale",
      "title",
      "uses",
    ]);
    assert.equal(user[0].provenance, "user_explicit");
    assert.equal(items[0].title, "Metres");
    const folder = join(agent.projectsDir, project, ".quillmoor", "memory");
    assert.equal((await readdir(folder)).length, 1);
    assert.deepEqual((await lists()).project, []);
  });

  test("refuse an unknown kind, blank texts and a project item without a project", async () => {
    assert.equal((await add("user", "T", "b", "gossip")).status, 400);
    assert.equal((await add("user", "  ")).status, 400);
    assert.equal((await add("project", "T")).status, 400);
    assert.equal((await add("team", "T")).status, 400);
  });

  test("pin, edit and forget; a forgotten item's file stays, marked archived", async () => {
    const [item] = (await lists()).user as Json[];
    assert.equal((await agent.call("PATCH", `/memory/user/${item.id}`, { pinned: true })).status, 204);
    assert.equal(
      (await agent.call("PATCH", `/memory/user/${item.id}`, { title: "Tabs!", body: "x" })).status,
      204,
    );
    const edited = (await lists()).user[0];
    assert.deepEqual([edited.pinned, edited.title, edited.body], [true, "Tabs!", "x"]);
    assert.equal((await agent.call("DELETE", `/memory/user/${item.id}`)).status, 204);
    assert.deepEqual((await lists()).user, []);
    const files = await readdir(join(agent.projectsDir, ".quillmoor-agent", "home", ".quillmoor", "memory"));
    const stored = JSON.parse(
      await readFile(
        join(agent.projectsDir, ".quillmoor-agent", "home", ".quillmoor", "memory", files[0]),
        "utf8",
      ),
    );
    assert.equal(stored.archived, true);
    assert.equal((await agent.call("DELETE", `/memory/user/${item.id}`)).status, 404);
    assert.equal((await agent.call("DELETE", "/memory/user/..%2F..%2Fx")).status, 404);
  });

  test("tidying merges items that say the same thing, and a tidy memory merges none", async () => {
    await add("user", "Short answers", "Keep it short");
    await add("user", "short answers ", "keep it short");
    await add("user", "Other", "Else");
    assert.deepEqual((await agent.call("POST", "/memory/consolidate")).body, {
      user: { active: 2, superseded: 1 },
    });
    assert.deepEqual((await agent.call("POST", "/memory/consolidate")).body, {
      user: { active: 2, superseded: 0 },
    });
  });

  test("a run raises the uses of the items it gets, and a [remember] run saves a learned item", async () => {
    await agent.call("POST", "/runs", { prompt: "Use metres [remember]", projectId: project });
    const { user, project: items } = await lists(`?projectId=${project}`);
    assert.ok(user.every((item: Json) => item.uses >= 1 && typeof item.lastUsed === "string"));
    const learned = items.find((item: Json) => item.provenance !== "user_explicit");
    assert.equal(learned.title, "Use metres");
    assert.match(learned.evidence, /^run /);
  });
});
