// The projects folder: where it is kept, what a change refuses, and moving the projects.
import assert from "node:assert/strict";
import { mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { afterEach, describe, test } from "node:test";
import { moveEntries, type Rename } from "../agent/folder-move.ts";
import { createProject, removeTempDirs, tempDir, testAgent, waitFor, type TestAgent } from "./helpers.ts";

const started: TestAgent[] = [];
async function agentOn(options: Parameters<typeof testAgent>[0] = {}) {
  const agent = await testAgent(options);
  started.push(agent);
  return agent;
}

afterEach(async () => {
  await Promise.all(started.splice(0).map((agent) => agent.close()));
  await removeTempDirs();
});

describe("projects folder", () => {
  test("refuses a change that would lose or tangle projects, and changes nothing then", async () => {
    const agent = await agentOn();
    const current = agent.projectsDir;
    const full = await tempDir();
    await writeFile(join(full, "notes.txt"), "mine");
    const file = join(full, "notes.txt");
    const cases: [string, unknown, boolean, number][] = [
      ["a relative path", "projects", true, 400],
      ["the current folder", current, true, 400],
      ["a folder inside it", join(current, "inner"), true, 400],
      ["a folder around it", join(current, ".."), false, 400],
      ["a folder that holds something", full, true, 409],
      ["no path at all", 5, true, 400],
      // Kept without moving, a file would stop the next start from making its projects folder.
      ["a file, moving", file, true, 400],
      ["a file, not moving", file, false, 400],
    ];
    for (const [label, projectsRoot, move, status] of cases) {
      const answer = await agent.call("PUT", "/places", { projectsRoot, move });
      assert.equal(answer.status, status, label);
    }
    assert.equal((await agent.call("PUT", "/places", { projectsRoot: full, move: "yes" })).status, 400);
    assert.deepEqual((await agent.call("GET", "/places")).body, {
      projectsRoot: current,
      default: current,
      fromEnv: false,
    });
    assert.deepEqual(await readdir(full), ["notes.txt"]);
  });

  test("moves projects and run history, and the next start uses the new folder", async () => {
    let agent = await agentOn();
    const { id } = await createProject(agent, "Moving");
    const runId = (await agent.call("POST", "/runs", { prompt: "x [fail]", projectId: id, engine: "pi" }))
      .body.runId;
    await waitFor(async () =>
      (await agent.call("GET", `/runs/${runId}`)).body.state === "failed" ? true : undefined,
    );
    const target = join(await tempDir(), "new", "projects");
    assert.equal((await agent.call("PUT", "/places", { projectsRoot: target, move: true })).status, 204);
    assert.deepEqual(await readdir(agent.projectsDir), []);
    assert.ok((await readdir(target)).includes(".quillmoor-agent"));
    assert.equal((await agent.call("GET", "/places")).body.projectsRoot, target);

    agent = await agent.restart();
    started.push(agent);
    assert.equal(agent.activeProjectsDir, target);
    const projects = (await agent.call("GET", "/projects")).body;
    assert.ok(JSON.stringify(projects).includes(id));
    assert.equal((await agent.call("GET", `/runs/${runId}`)).status, 200);

    // Back to the default: saved as null, the projects follow.
    assert.equal((await agent.call("PUT", "/places", { projectsRoot: null, move: true })).status, 204);
    assert.deepEqual(await readdir(target), []);
    assert.equal((await agent.call("GET", "/places")).body.projectsRoot, agent.projectsDir);
  });

  test("without moving, the projects stay and a folder that holds projects may be chosen", async () => {
    const agent = await agentOn();
    await createProject(agent, "Stays");
    const other = await tempDir();
    await mkdir(join(other, "someone-elses"));
    assert.equal((await agent.call("PUT", "/places", { projectsRoot: other, move: false })).status, 204);
    assert.ok((await readdir(agent.projectsDir)).length > 1);
    assert.equal((await agent.call("GET", "/places")).body.projectsRoot, other);
  });

  test("a folder fixed by the environment is reported and cannot be changed", async () => {
    const fixed = await tempDir();
    const agent = await agentOn({ projectsRootFromEnv: fixed });
    assert.deepEqual((await agent.call("GET", "/places")).body, {
      projectsRoot: fixed,
      default: agent.projectsDir,
      fromEnv: true,
    });
    assert.equal(agent.activeProjectsDir, fixed);
    const elsewhere = join(await tempDir(), "x");
    assert.equal((await agent.call("PUT", "/places", { projectsRoot: elsewhere, move: false })).status, 409);
  });
});

describe("moving a folder's entries", () => {
  const refused =
    (code: string): Rename =>
    async () => {
      throw Object.assign(new Error(code), { code });
    };
  const cases: [string, Rename | undefined][] = [
    ["renamed on one file system", undefined],
    ["copied and removed across file systems", refused("EXDEV")],
  ];
  for (const [label, rename] of cases)
    test(`every entry arrives whole and leaves the old folder when ${label}`, async () => {
      const from = await tempDir();
      await mkdir(join(from, "project-a", "src"), { recursive: true });
      await writeFile(join(from, "project-a", "src", "main.ts"), "export {};\n");
      await mkdir(join(from, ".quillmoor-agent", "runs", "r1"), { recursive: true });
      await writeFile(join(from, ".quillmoor-agent", "runs", "r1", "run.json"), "{}");
      const to = join(await tempDir(), "new", "projects");
      await moveEntries(from, to, rename);
      assert.deepEqual(await readdir(from), []);
      assert.deepEqual((await readdir(to)).sort(), [".quillmoor-agent", "project-a"]);
      assert.equal(await readFile(join(to, "project-a", "src", "main.ts"), "utf8"), "export {};\n");
      assert.equal(await readFile(join(to, ".quillmoor-agent", "runs", "r1", "run.json"), "utf8"), "{}");
    });

  test("a rename that fails otherwise is reported and the entry stays where it was", async () => {
    const from = await tempDir();
    await writeFile(join(from, "kept.txt"), "kept");
    const to = await tempDir();
    await assert.rejects(moveEntries(from, to, refused("EACCES")), { code: "EACCES" });
    assert.deepEqual(await readdir(from), ["kept.txt"]);
    assert.deepEqual(await readdir(to), []);
  });
});

describe("access tokens", () => {
  test("are bearers within their scope and refused beyond it", async () => {
    const agent = await agentOn();
    const { id } = await createProject(agent, "Scoped");
    const tokenOf = async (scope: string) =>
      (await agent.call("POST", "/tokens", { name: `${scope} tool`, scope })).body.token as string;
    const tokens = { read: await tokenOf("read"), run: await tokenOf("run"), admin: await tokenOf("admin") };
    const asToken = async (scope: keyof typeof tokens, method: string, path: string, body?: unknown) =>
      (
        await fetch(agent.url + path, {
          method,
          headers: { authorization: `Bearer ${tokens[scope]}`, "content-type": "application/json" },
          body: body === undefined ? undefined : JSON.stringify(body),
        })
      ).status;
    const startRun = { prompt: "x [fail]", projectId: id, engine: "pi" };
    const cases: [keyof typeof tokens, string, string, unknown, number][] = [
      ["read", "GET", "/projects", undefined, 200],
      ["read", "POST", "/runs", startRun, 403],
      ["read", "GET", "/plugins", undefined, 403],
      ["run", "POST", "/runs", startRun, 200],
      ["run", "PUT", "/places", { projectsRoot: null, move: false }, 403],
      ["run", "GET", "/tokens", undefined, 403],
      ["admin", "GET", "/tokens", undefined, 200],
    ];
    for (const [scope, method, path, body, status] of cases)
      assert.equal(await asToken(scope, method, path, body), status, `${scope} ${method} ${path}`);

    const list = (await agent.call("GET", "/tokens")).body;
    await agent.call("DELETE", `/tokens/${list[0].id}`);
    assert.equal(await asToken("read", "GET", "/projects"), 401);
  });
});
