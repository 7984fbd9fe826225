// Names from outside that are also names every plain object inherits: files, worlds, project and
// run ids must be looked up as what they are, never as members of the object prototype.
import assert from "node:assert/strict";
import { readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { before, describe, test } from "node:test";
import { ProjectFiles } from "../agent/project-files.ts";
import { startRunner } from "../agent/runs/runner.ts";
import { RunStore } from "../agent/runs/store.ts";
import { agentForFile, createProject, tempDir, testAgent } from "./helpers.ts";

const NAMES = ["constructor", "toString", "valueOf", "__proto__"];

const agent = agentForFile();
const fileUrl = (id: string, path: string) => `/projects/${id}/file?path=${encodeURIComponent(path)}`;

for (const name of NAMES) {
  describe(`the name ${name}`, () => {
    let id: string;
    before(async () => {
      id = (await createProject(agent, `Names ${name}`)).id;
    });

    test("as a file: written, read, listed, downloaded and written on condition", async () => {
      for (const path of [name, `${name}-folder/${name}`, `src/a.${name}`]) {
        assert.equal((await agent.call("PUT", `/projects/${id}/file`, { path, content: "one" })).status, 204);
        assert.deepEqual((await agent.call("GET", fileUrl(id, path))).body, { path, content: "one" });
        assert.ok((await agent.call("GET", `/projects/${id}/files`)).body.includes(path), path);
        const raw = await fetch(`${agent.url}/projects/${id}/raw?path=${encodeURIComponent(path)}`, {
          headers: { authorization: `Bearer ${agent.token}` },
        });
        assert.equal(raw.headers.get("content-type"), "application/octet-stream", path);
        assert.equal(await raw.text(), "one");

        const write = (expected: string) =>
          agent.call("PATCH", `/projects/${id}/file`, {
            path,
            content: "two",
            expected: { content: expected },
          });
        assert.equal((await write("one")).status, 204, path);
        const stale = await write("one");
        assert.equal(stale.status, 409, path);
        assert.equal(stale.body.code, "file_changed");
        assert.equal((await agent.call("GET", fileUrl(id, path))).body.content, "two");
      }
      assert.equal((await agent.call("GET", fileUrl(id, `missing/${name}`))).status, 404);
    });

    test("as a project or run id: unknown, and found once it exists", async () => {
      const project = await agent.call("GET", `/projects/${encodeURIComponent(name)}`);
      assert.equal(project.status, 404);
      assert.equal(project.body.error, `project not found: ${name}`);
      assert.equal((await agent.call("DELETE", `/projects/${encodeURIComponent(name)}`)).status, 404);
      assert.equal((await agent.call("GET", `/projects/${encodeURIComponent(name)}/files`)).status, 404);
      const run = await agent.call("GET", `/runs/${encodeURIComponent(name)}`);
      assert.equal(run.status, 404);
      assert.equal(run.body.error, `run not found: ${name}`);
      assert.equal((await agent.call("POST", `/runs/${encodeURIComponent(name)}/cancel`)).status, 404);
      assert.deepEqual((await agent.call("GET", `/runs?projectId=${encodeURIComponent(name)}`)).body, []);

      const created = await agent.call("POST", "/projects", { name, template: "blank" });
      assert.equal(created.status, 200);
      const found = await agent.call("GET", `/projects/${created.body.id}`);
      assert.equal(found.body.name, name);
    });

    test("as a world: unknown until added, then listed and removed", async () => {
      const world = name.toLowerCase().replace(/_/g, "");
      const gone = await agent.call("DELETE", `/projects/${id}/worlds/${world}`);
      assert.equal(gone.status, 404, "a world that is not there");
      const file = join(await tempDir(), `${name}.spz`);
      await writeFile(file, Buffer.alloc(16));
      assert.equal((await agent.call("POST", `/projects/${id}/worlds`, { file })).status, 204);
      const listed = (await agent.call("GET", `/projects/${id}/worlds`)).body.worlds;
      assert.deepEqual(
        listed.map((entry: { name: string }) => entry.name),
        [world],
      );
      assert.equal((await agent.call("DELETE", `/projects/${id}/worlds/${world}`)).status, 204);
      assert.deepEqual((await agent.call("GET", `/projects/${id}/worlds`)).body.worlds, []);
    });

    test("as files a run changed: the run's undo puts them back", async () => {
      const local = await testAgent();
      const { projectsDir } = local;
      const project = (await createProject(local, "Undo")).id;
      await local.call("PUT", `/projects/${project}/file`, { path: name, content: "before" });
      await local.close();

      // The run works while the agent is away; the agent finds its record when it starts again.
      const runs = new RunStore(join(projectsDir, ".quillmoor-agent", "runs"));
      await runs.load();
      const run = await runs.create({
        id: "run-names",
        projectId: project,
        prompt: "Rename things",
        createdAt: Date.now(),
        state: "running",
        engine: "pi",
        model: "openai/gpt-6.1-sol",
        script: "default",
        step: 0,
        changes: [],
      });
      const steps = [
        async (ctx: { write(path: string, data: string): Promise<void> }) => {
          await ctx.write(name, "after");
          await ctx.write(`notes/${name}`, "new");
        },
      ];
      await startRunner(run, steps, join(projectsDir, project), [], {
        files: new ProjectFiles(),
        delay: () => 0,
        finish: async (finished, state) => finished.setState(state),
      }).done;
      await runs.flushed();

      const again = await testAgent({ projectsDir });
      try {
        const record = (await again.call("GET", "/runs/run-names")).body;
        assert.equal(record.state, "completed");
        const changed = record.events
          .filter((envelope: { event: { type: string } }) => envelope.event.type === "fragment_update")
          .map((envelope: { event: { filePath: string } }) => envelope.event.filePath);
        assert.deepEqual(changed, [name, `notes/${name}`]);
        const undo = await again.call("POST", "/runs/run-names/revert", {});
        assert.deepEqual(undo.body, {
          restored: [name],
          deleted: [`notes/${name}`],
          unknown: [],
          conflicts: [],
        });
        assert.equal(await readFile(join(projectsDir, project, name), "utf8"), "before");
        assert.equal((await again.call("GET", fileUrl(project, `notes/${name}`))).status, 404);
      } finally {
        await again.close();
      }
    });
  });
}
