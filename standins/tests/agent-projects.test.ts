// Projects on disk: records, install states, files, path confinement, the conditional write and history.
import assert from "node:assert/strict";
import { mkdir, readFile, symlink, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { before, describe, test } from "node:test";
import { agentForFile, createProject, tempDir, testAgent, waitFor } from "./helpers.ts";

const agent = agentForFile();

const fileUrl = (id: string, path: string) => `/projects/${id}/file?path=${encodeURIComponent(path)}`;

describe("project records", () => {
  test("create, list, read and delete", async () => {
    const created = await agent.call("POST", "/projects", {
      name: "  My First World ",
      template: "webxr-basic",
    });
    assert.equal(created.status, 200);
    assert.equal(created.body.id, "my-first-world");
    assert.equal(created.body.name, "My First World");
    assert.equal(created.body.template, "webxr-basic");
    const again = await agent.call("POST", "/projects", { name: "My First World", template: "webxr-basic" });
    assert.equal(again.body.id, "my-first-world-2", "ids stay unique");
    const untitled = await agent.call("POST", "/projects", { name: "", template: "blank" });
    assert.equal(untitled.body.name, "Untitled");

    const list = await agent.call("GET", "/projects");
    assert.ok(list.body.some((project: { id: string }) => project.id === "my-first-world"));
    assert.equal((await agent.call("GET", "/projects/my-first-world")).body.name, "My First World");

    assert.equal((await agent.call("DELETE", "/projects/my-first-world-2")).status, 204);
    assert.equal((await agent.call("GET", "/projects/my-first-world-2")).status, 404);
  });

  test("projects created at the same moment with one name get distinct ids", async () => {
    const answers = await Promise.all(
      Array.from({ length: 4 }, () => agent.call("POST", "/projects", { name: "Twin", template: "blank" })),
    );
    assert.deepEqual(answers.map((answer) => answer.body.id).sort(), ["twin", "twin-2", "twin-3", "twin-4"]);
  });

  test("a template id cannot name a folder outside the templates", async () => {
    const answer = await agent.call("POST", "/projects", { name: "Sneaky", template: "../../etc" });
    assert.equal(answer.status, 400);
  });

  test("a template folder is copied when one is installed", async () => {
    const templates = await tempDir();
    await mkdir(join(templates, "splat-world", "src"), { recursive: true });
    await writeFile(join(templates, "splat-world", "src", "world.js"), "export const world = 1;\n");
    const withTemplates = await testAgent({ templatesDir: templates });
    try {
      const project = await withTemplates.call("POST", "/projects", {
        name: "Splats",
        template: "splat-world",
      });
      const files = await withTemplates.call("GET", `/projects/${project.body.id}/files`);
      assert.deepEqual(files.body, ["src/world.js"]);
    } finally {
      await withTemplates.close();
    }
  });

  test("install goes pending, running, done; a broken package.json fails; a reinstall starts at pending", async () => {
    // At half the realistic speed each state lasts long enough to be seen on a busy machine.
    const local = await testAgent({ speed: 0.5 });
    try {
      // The created record names the first state, which a busy machine may pass before a read.
      const { id, install } = await createProject(local, "Install States");
      const states: string[] = [install];
      await waitFor(async () => {
        const { body } = await local.call("GET", `/projects/${id}`);
        if (states.at(-1) !== body.install) states.push(body.install);
        return body.install === "done" ? true : undefined;
      });
      assert.deepEqual(states, ["pending", "running", "done"]);

      await local.call("PUT", `/projects/${id}/file`, { path: "package.json", content: '{ "name": ' });
      assert.equal((await local.call("POST", `/projects/${id}/install`)).status, 204);
      assert.equal((await local.call("GET", `/projects/${id}`)).body.install, "pending");
      const failed = await waitFor(async () => {
        const { body } = await local.call("GET", `/projects/${id}`);
        return body.install === "failed" ? body : undefined;
      });
      assert.match(failed.installError, /EJSONPARSE/);
    } finally {
      await local.close();
    }
  });
});

describe("files", () => {
  let id: string;
  before(async () => {
    id = (await createProject(agent, "Files")).id;
  });

  test("list, read and write, with paths that need escaping", async () => {
    const path = "notes/a file #1?.md";
    assert.equal((await agent.call("PUT", `/projects/${id}/file`, { path, content: "hello" })).status, 204);
    const read = await agent.call("GET", fileUrl(id, path));
    assert.deepEqual(read.body, { path, content: "hello" });
    const files = await agent.call("GET", `/projects/${id}/files`);
    assert.ok(files.body.includes(path));
    assert.ok(!files.body.some((file: string) => file.startsWith(".git/")), "version control stays hidden");
    assert.equal((await agent.call("GET", fileUrl(id, "missing.txt"))).status, 404);
  });

  const badPaths: [string, string][] = [
    ["absolute", "/etc/passwd"],
    ["parent", "../other/file.txt"],
    ["parent inside", "src/../../escape.txt"],
    ["dot segment", "./src/main.js"],
    ["backslash", "src\\main.js"],
    ["drive letter", "C:/Windows/win.ini"],
    ["drive letter, relative", "c:evil.txt"],
    ["inside .git", ".git/config"],
    [".git in any case", ".GIT/hooks/pre-commit"],
    ["nested .git", "vendor/.git/config"],
    ["empty", ""],
    ["empty segment", "src//main.js"],
    ["NUL byte", "src/main\0.js"],
  ];
  for (const [name, path] of badPaths) {
    test(`refuses a path: ${name}`, async () => {
      const write = await agent.call("PUT", `/projects/${id}/file`, { path, content: "x" });
      assert.equal(write.status, 400, `write of ${JSON.stringify(path)}`);
      const read = await agent.call("GET", fileUrl(id, path));
      assert.equal(read.status, 400, `read of ${JSON.stringify(path)}`);
      const patch = await agent.call("PATCH", `/projects/${id}/file`, {
        path,
        content: "x",
        expected: { content: "" },
      });
      assert.equal(patch.status, 400);
    });
  }

  test("a file where a folder would have to be is a refusal, not a failure", async () => {
    await agent.call("PUT", `/projects/${id}/file`, { path: "plain.txt", content: "x" });
    const answer = await agent.call("PUT", `/projects/${id}/file`, {
      path: "plain.txt/inner.txt",
      content: "x",
    });
    assert.equal(answer.status, 400);
  });

  test("refuses to go out through a symbolic link", async () => {
    const outside = await tempDir();
    await writeFile(join(outside, "secret.txt"), "outside");
    const projectDir = join(agent.projectsDir, id);
    await symlink(outside, join(projectDir, "linked"));
    await symlink(join(outside, "secret.txt"), join(projectDir, "secret-link.txt"));
    assert.equal((await agent.call("GET", fileUrl(id, "linked/secret.txt"))).status, 400);
    assert.equal((await agent.call("GET", fileUrl(id, "secret-link.txt"))).status, 400);
    assert.equal(
      (await agent.call("PUT", `/projects/${id}/file`, { path: "linked/new.txt", content: "x" })).status,
      400,
    );
    assert.equal(
      (await agent.call("PUT", `/projects/${id}/file`, { path: "secret-link.txt", content: "x" })).status,
      400,
    );
    assert.equal(await readFile(join(outside, "secret.txt"), "utf8"), "outside");
  });

  test("a project id that is not an id is refused", async () => {
    for (const bad of ["..", ".quillmoor-agent", "UPPER"]) {
      assert.equal((await agent.call("GET", `/projects/${encodeURIComponent(bad)}/files`)).status, 404, bad);
    }
  });
});

describe("conditional write", () => {
  let id: string;
  before(async () => {
    id = (await createProject(agent, "Conditional")).id;
    await agent.call("PUT", `/projects/${id}/file`, { path: "src/app.js", content: "v1 ✓\n" });
  });

  test("writes when the file still holds the expected text, else 409 file_changed", async () => {
    const ok = await agent.call("PATCH", `/projects/${id}/file`, {
      path: "src/app.js",
      content: "v2\n",
      expected: { content: "v1 ✓\n" },
    });
    assert.equal(ok.status, 204);
    const stale = await agent.call("PATCH", `/projects/${id}/file`, {
      path: "src/app.js",
      content: "v3\n",
      expected: { content: "v1 ✓\n" },
    });
    assert.equal(stale.status, 409);
    assert.equal(stale.body.code, "file_changed");
    assert.equal(typeof stale.body.error, "string");
    assert.equal((await agent.call("GET", fileUrl(id, "src/app.js"))).body.content, "v2\n");
    const missing = await agent.call("PATCH", `/projects/${id}/file`, {
      path: "src/none.js",
      content: "x",
      expected: { content: "" },
    });
    assert.equal(missing.status, 409, "a file that does not exist does not hold the expected text");
    const noExpected = await agent.call("PATCH", `/projects/${id}/file`, {
      path: "src/app.js",
      content: "x",
    });
    assert.equal(noExpected.status, 400);
  });

  test("of many writers starting from the same text exactly one wins, and the file is whole", async () => {
    await agent.call("PUT", `/projects/${id}/file`, { path: "src/race.js", content: "base" });
    const writers = Array.from({ length: 12 }, (_, n) =>
      agent.call("PATCH", `/projects/${id}/file`, {
        path: "src/race.js",
        content: `writer ${n} `.repeat(20_000),
        expected: { content: "base" },
      }),
    );
    const answers = await Promise.all(writers);
    const winners = answers.map((answer, n) => (answer.status === 204 ? n : -1)).filter((n) => n >= 0);
    assert.equal(winners.length, 1);
    assert.ok(answers.every((answer) => answer.status === 204 || answer.body.code === "file_changed"));
    const content = (await agent.call("GET", fileUrl(id, "src/race.js"))).body.content;
    assert.equal(content, `writer ${winners[0]} `.repeat(20_000));
  });

  test("a chain of writers each building on the last one loses nothing", async () => {
    await agent.call("PUT", `/projects/${id}/file`, { path: "src/count.txt", content: "0" });
    const bump = async () => {
      for (;;) {
        const current = (await agent.call("GET", fileUrl(id, "src/count.txt"))).body.content;
        const answer = await agent.call("PATCH", `/projects/${id}/file`, {
          path: "src/count.txt",
          content: String(Number(current) + 1),
          expected: { content: current },
        });
        if (answer.status === 204) return;
        assert.equal(answer.status, 409);
      }
    };
    await Promise.all(Array.from({ length: 8 }, bump));
    assert.equal((await agent.call("GET", fileUrl(id, "src/count.txt"))).body.content, "8");
  });
});

describe("history", () => {
  test("versions newest first, their changes, and a restore recorded as a new version", async () => {
    const { id } = await createProject(agent, "History");
    const first = await agent.call("GET", `/projects/${id}/history`);
    assert.equal(first.body.length, 1);
    const created = first.body[0];
    assert.match(created.sha, /^[0-9a-f]{40}$/);
    assert.ok(created.files > 0);
    const changes = await agent.call("GET", `/projects/${id}/history/${created.sha}`);
    assert.ok(
      changes.body.length > 0 && changes.body.every((change: { kind: string }) => change.kind === "added"),
    );

    // A finished run records its work as the next version.
    const run = await agent.call("POST", "/runs", {
      prompt: "write notes [cancel]",
      projectId: id,
      engine: "pi",
    });
    await waitFor(async () =>
      (await agent.call("GET", `/runs/${run.body.runId}`)).body.state === "cancelled" ? true : undefined,
    );
    const afterRun = await agent.call("GET", `/projects/${id}/history`);
    assert.equal(afterRun.body.length, 2);
    assert.equal(afterRun.body[0].message, "write notes [cancel]");
    assert.equal(afterRun.body[0].engine, "pi");
    assert.deepEqual((await agent.call("GET", `/projects/${id}/history/${afterRun.body[0].sha}`)).body, [
      { kind: "added", path: "notes/plan.md" },
    ]);

    await agent.call("PUT", `/projects/${id}/file`, { path: "extra.txt", content: "x" });
    const restore = await agent.call("POST", `/projects/${id}/history/${created.sha}/restore`);
    assert.deepEqual(restore.body, { changed: true });
    const files = await agent.call("GET", `/projects/${id}/files`);
    assert.ok(!files.body.includes("extra.txt"), "a restore removes files the version did not have");
    assert.ok(!files.body.includes("notes/plan.md"));
    const history = await agent.call("GET", `/projects/${id}/history?limit=50`);
    assert.equal(history.body.length, 4);
    assert.match(history.body[0].message, /^Restore version/);
    assert.match(history.body[1].message, /^Saved edits/, "the saved edit is kept as a version first");
    assert.deepEqual((await agent.call("GET", `/projects/${id}/history/${history.body[1].sha}`)).body, [
      { kind: "added", path: "extra.txt" },
    ]);
    assert.deepEqual((await agent.call("POST", `/projects/${id}/history/${created.sha}/restore`)).body, {
      changed: false,
    });
    assert.equal((await agent.call("GET", `/projects/${id}/history?limit=1`)).body.length, 1);
    assert.equal((await agent.call("GET", `/projects/${id}/history/not-a-sha`)).status, 404);
    assert.equal((await agent.call("GET", `/projects/${id}/history/--output=x`)).status, 404);
  });
});
