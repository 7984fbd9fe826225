// The stand-ins as programs: the launch handshake and the end with the parent.
import assert from "node:assert/strict";
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { once } from "node:events";
import { constants } from "node:fs";
import { access, readdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, test } from "node:test";
import { removeTempDirs, tempDir, TOKEN } from "./helpers.ts";

const bin = (name: string) => fileURLToPath(new URL(`../bin/${name}`, import.meta.url));
const children: ChildProcess[] = [];
after(async () => {
  for (const child of children) if (child.exitCode === null) child.kill("SIGKILL");
  await removeTempDirs();
});

/** Starts a program and resolves with the port of its `PORT=` line. */
async function launch(
  name: string,
  env: Record<string, string>,
): Promise<{ child: ChildProcess; port: number }> {
  const child = spawn(bin(name), ["--port", "0"], {
    env: { ...process.env, ...env },
    stdio: ["pipe", "pipe", "pipe"],
  });
  children.push(child);
  let output = "";
  const port = await new Promise<number>((resolve, reject) => {
    // A program started through the TypeScript loader took over 15 s on a busy machine.
    const timer = setTimeout(() => reject(new Error(`no PORT line: ${output}`)), 60_000);
    child.stdout!.on("data", (chunk: Buffer) => {
      output += chunk.toString();
      const match = /^PORT=(\d+)$/m.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
    child.on("exit", (code) => reject(new Error(`exited with ${code}: ${output}`)));
  });
  return { child, port };
}

test("the agent prints its port, answers with the token and ends with its parent", async () => {
  const parent = spawn("sleep", ["60"]);
  children.push(parent);
  const { child, port } = await launch("agent", {
    QUILLMOOR_SIDECAR_TOKEN: TOKEN,
    QUILLMOOR_PARENT_PID: String(parent.pid),
    QUILLMOOR_PROJECTS_DIR: await tempDir(),
  });
  const health = await fetch(`http://127.0.0.1:${port}/health`, {
    headers: { authorization: `Bearer ${TOKEN}` },
  });
  assert.equal(health.status, 200);
  assert.equal((await fetch(`http://127.0.0.1:${port}/health`)).status, 401);

  parent.kill("SIGKILL");
  const [code] = await once(child, "exit");
  assert.equal(code, 0);
});

test("the token stays out of what the agent starts", async () => {
  // A git in front of the real one records the environment it is started with.
  const bin = await tempDir();
  const realGit = execFileSync("sh", ["-c", "command -v git"], { encoding: "utf8" }).trim();
  await writeFile(join(bin, "git"), `#!/bin/sh\nenv > "${bin}/env.$$"\nexec "${realGit}" "$@"\n`, {
    mode: 0o755,
  });
  const { child, port } = await launch("agent", {
    QUILLMOOR_SIDECAR_TOKEN: TOKEN,
    QUILLMOOR_PROJECTS_DIR: await tempDir(),
    PATH: `${bin}:${process.env.PATH}`,
  });
  const created = await fetch(`http://127.0.0.1:${port}/projects`, {
    method: "POST",
    headers: { authorization: `Bearer ${TOKEN}`, "content-type": "application/json" },
    body: JSON.stringify({ name: "Env", template: "blank" }),
  });
  assert.equal(created.status, 200);
  const records = (await readdir(bin)).filter((name) => name.startsWith("env."));
  assert.ok(records.length > 0, "git ran");
  for (const record of records) {
    const env = await readFile(join(bin, record), "utf8");
    assert.ok(!env.includes("QUILLMOOR_SIDECAR_TOKEN"), record);
    assert.ok(!env.includes(TOKEN), record);
  }
  child.kill("SIGTERM");
  await once(child, "exit");
});

test("without a given projects folder, the projects and the folder the user chose are there at the next start, and the quill command goes on the user's PATH", async () => {
  const data = await tempDir();
  const home = await tempDir();
  const env = {
    QUILLMOOR_SIDECAR_TOKEN: TOKEN,
    HOME: home,
    XDG_DATA_HOME: data,
    XDG_CONFIG_HOME: await tempDir(),
    TMPDIR: await tempDir(),
  };
  const chosen = join(await tempDir(), "Projects");
  const asAgent = (port: number, method: string, path: string, body?: unknown) =>
    fetch(`http://127.0.0.1:${port}${path}`, {
      method,
      headers: { authorization: `Bearer ${TOKEN}`, "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  const restart = async (agent: { child: ChildProcess }) => {
    agent.child.kill("SIGTERM");
    await once(agent.child, "exit");
    return launch("agent", env);
  };
  const first = await launch("agent", env);
  const project = await (
    await asAgent(first.port, "POST", "/projects", { name: "Stays", template: "blank" })
  ).json();
  assert.equal((await asAgent(first.port, "POST", "/cli/install")).ok, true);
  const quill = join(home, ".local", "bin", "quill");
  assert.deepEqual(await (await asAgent(first.port, "GET", "/cli")).json(), { installed: quill });
  await access(quill, constants.X_OK);
  const second = await restart(first);
  const places = await (await asAgent(second.port, "GET", "/places")).json();
  assert.equal(places.default, join(data, "com.quillmoor.desktop", "projects"));
  assert.equal(places.projectsRoot, places.default);
  const listed = await (await asAgent(second.port, "GET", "/projects")).json();
  assert.ok(JSON.stringify(listed).includes(project.id), "the project is listed again");

  assert.equal(
    (await asAgent(second.port, "PUT", "/places", { projectsRoot: chosen, move: true })).status,
    204,
  );
  const third = await restart(second);
  const moved = await (await asAgent(third.port, "GET", "/places")).json();
  assert.equal(moved.projectsRoot, chosen);
  assert.notEqual(moved.default, chosen);
  third.child.kill("SIGTERM");
  await once(third.child, "exit");
});

test("the agent refuses to start without a token", async () => {
  const child = spawn(bin("agent"), ["--port", "0"], {
    env: { ...process.env, QUILLMOOR_SIDECAR_TOKEN: "" },
  });
  children.push(child);
  const [code] = await once(child, "exit");
  assert.equal(code, 2);
});

test("the hosted stand-in prints its port and stops on SIGTERM", async () => {
  const { child, port } = await launch("hosted", {});
  assert.equal((await fetch(`http://127.0.0.1:${port}/api/templates`)).status, 200);
  child.kill("SIGTERM");
  const [code] = await once(child, "exit");
  assert.equal(code, 0);
});
