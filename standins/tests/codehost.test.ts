// The code host with real git pushes and clones, and the agent's GitHub rows against it.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { startCodeHost, type RunningCodeHost } from "../codehost/index.ts";
import { removeTempDirs, tempDir, testAgent, type TestAgent } from "./helpers.ts";

const run = promisify(execFile);
const CLEAN_GIT = {
  ...process.env,
  GIT_CONFIG_GLOBAL: "/dev/null",
  GIT_CONFIG_NOSYSTEM: "1",
  GIT_TERMINAL_PROMPT: "0",
};

/** Runs git with the token as an extra header, as the agent does. */
async function git(cwd: string, args: string[], token?: string) {
  const env = token
    ? {
        ...CLEAN_GIT,
        GIT_CONFIG_COUNT: "1",
        GIT_CONFIG_KEY_0: "http.extraHeader",
        GIT_CONFIG_VALUE_0: `Authorization: Bearer ${token}`,
      }
    : CLEAN_GIT;
  return (await run("git", args, { cwd, env })).stdout;
}

async function signIn(host: RunningCodeHost, action = "approve") {
  const start = await (await fetch(`${host.url}/login/device/code`, { method: "POST" })).json();
  const page = await fetch(start.verification_uri, {
    method: "POST",
    body: new URLSearchParams({ user_code: start.user_code.toLowerCase(), action }),
  });
  const answer = await fetch(`${host.url}/login/oauth/access_token`, {
    method: "POST",
    headers: { "content-type": "application/json", accept: "application/json" },
    body: JSON.stringify({ device_code: start.device_code }),
  });
  return { page: await page.text(), answer: await answer.json() };
}

const api = (host: RunningCodeHost, method: string, path: string, token?: string, body?: unknown) =>
  fetch(`${host.url}${path}`, {
    method,
    headers: {
      "content-type": "application/json",
      ...(token ? { authorization: `Bearer ${token}` } : {}),
    },
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
  });

async function workingRepo(): Promise<string> {
  const dir = await tempDir();
  await git(dir, ["init", "-q", "-b", "main"]);
  await git(dir, [
    "-c",
    "user.name=t",
    "-c",
    "user.email=t@t",
    "commit",
    "-q",
    "--allow-empty",
    "-m",
    "first",
  ]);
  return dir;
}

let host: RunningCodeHost;
before(async () => {
  host = await startCodeHost();
});
after(async () => {
  await host.close();
  await removeTempDirs();
});

describe("code host", () => {
  test("the device page approves or denies a code; a token is handed out once", async () => {
    const approved = await signIn(host);
    assert.match(approved.page, /Device approved/);
    assert.match(approved.answer.access_token, /^gho_/);
    const denied = await signIn(host, "deny");
    assert.match(denied.page, /Sign-in denied/);
    assert.deepEqual(denied.answer, { error: "access_denied" });

    const start = await (await fetch(`${host.url}/login/device/code`, { method: "POST" })).json();
    const poll = () =>
      fetch(`${host.url}/login/oauth/access_token`, {
        method: "POST",
        body: new URLSearchParams({ device_code: start.device_code }),
      }).then((response) => response.json());
    assert.deepEqual(await poll(), { error: "authorization_pending" });
    const unknown = await fetch(start.verification_uri, {
      method: "POST",
      body: new URLSearchParams({ user_code: "<b>NOPE</b>", action: "approve" }),
    });
    const unknownPage = await unknown.text();
    assert.match(unknownPage, /Unknown code/);
    assert.doesNotMatch(unknownPage, /<b>NOPE/, "the typed code is escaped");
  });

  test("a real push and clone with the token as an extra header; refusals by case", async () => {
    const { token } = { token: (await signIn(host)).answer.access_token as string };
    assert.deepEqual(await (await api(host, "GET", "/user", token)).json(), { login: "quillmoor-dev" });
    assert.equal((await api(host, "GET", "/user")).status, 401);
    const made = await api(host, "POST", "/user/repos", token, { name: "pushed", private: true });
    assert.equal(made.status, 201);
    assert.equal((await api(host, "POST", "/user/repos", token, { name: "pushed" })).status, 422);
    for (const name of ["..", "a/b", "x.git", ""])
      assert.equal((await api(host, "POST", "/user/repos", token, { name })).status, 422, name);

    const work = await workingRepo();
    const remote = `${host.url}/quillmoor-dev/pushed.git`;
    await git(work, ["push", "-q", remote, "HEAD:refs/heads/main"], token);
    const clone = join(await tempDir(), "clone");
    await git(work, ["clone", "-q", remote, clone], token);
    assert.equal((await git(clone, ["log", "--format=%s"])).trim(), "first");
    assert.equal(
      await readFile(join(clone, ".git/config"), "utf8").then((text) => text.includes(token)),
      false,
    );

    const refusals: [string, () => void, string | undefined, RegExp][] = [
      ["no token", () => undefined, undefined, /401|Authentication failed|could not read/],
      ["pushes refused", () => (host.settings.rejectPushes = true), token, /403/],
      ["unknown repository", () => undefined, token, /404|not found/i],
      ["revoked token", () => host.revokeTokens(), token, /401|Authentication failed|could not read/],
    ];
    for (const [name, arrange, pushToken, error] of refusals) {
      arrange();
      const target = name === "unknown repository" ? `${host.url}/quillmoor-dev/missing.git` : remote;
      await assert.rejects(git(work, ["push", "-q", target, "HEAD:refs/heads/main"], pushToken), error, name);
      host.settings.rejectPushes = false;
    }
  });
});

describe("the agent's GitHub rows against the code host", () => {
  let agent: TestAgent;
  const logLines: string[] = [];
  before(async () => {
    agent = await testAgent({ codehostUrl: host.url, log: (line) => logLines.push(line) });
  });
  after(() => agent.close());

  async function agentSignIn(action = "approve") {
    const start = (await agent.call("POST", "/github/signin")).body;
    assert.ok(start.verificationUri.startsWith(`${host.url}/`));
    await fetch(start.verificationUri, {
      method: "POST",
      body: new URLSearchParams({ user_code: start.userCode, action }),
    });
    return (await agent.call("GET", `/github/signin/${start.id}`)).body;
  }

  test("link pushes every version; a run's version is pushed with its token, kept nowhere", async () => {
    const { token } = await agentSignIn();
    const { id } = (await agent.call("POST", "/projects", { name: "Pushed app" })).body;
    const linked = await agent.call("POST", `/projects/${id}/github`, {
      token,
      name: "pushed-app",
      private: false,
    });
    assert.equal(linked.status, 204);
    const { github } = (await agent.call("GET", `/projects/${id}`)).body;
    assert.equal(github.url, `${host.url}/quillmoor-dev/pushed-app`);
    assert.equal(github.private, false);
    assert.ok(github.pushedAt);

    const { runId } = (
      await agent.call("POST", "/runs", { projectId: id, prompt: "[scene] add a lantern", github: { token } })
    ).body;
    for (let i = 0; i < 200 && (await agent.call("GET", `/runs/${runId}`)).body.state !== "completed"; i++)
      await new Promise((resolve) => setTimeout(resolve, 50));

    const clone = join(await tempDir(), "clone");
    await git(await tempDir(), ["clone", "-q", `${host.url}/quillmoor-dev/pushed-app.git`, clone], token);
    const local = (await agent.call("GET", `/projects/${id}/history`)).body.map(
      (v: { sha: string }) => v.sha,
    );
    assert.deepEqual((await git(clone, ["log", "--format=%H"])).trim().split("\n"), local);
    assert.equal(local.length, 2, "the template's version and the run's");

    const projectDir = join(agent.activeProjectsDir, id);
    assert.equal((await readFile(join(projectDir, ".git/config"), "utf8")).includes(token), false);
    assert.equal(
      logLines.some((line) => line.includes(token)),
      false,
    );
    assert.equal(await anyFileHolds(join(agent.activeProjectsDir, ".quillmoor-agent"), token), false);
  });

  test("a denied sign-in fails with its reason; refused pushes keep their problem", async () => {
    assert.deepEqual(await agentSignIn("deny"), {
      status: "failed",
      reason: "The sign-in was denied on GitHub.",
    });
    const { token } = await agentSignIn();
    const { id } = (await agent.call("POST", "/projects", { name: "Refused" })).body;
    await agent.call("POST", `/projects/${id}/github`, { token, name: "refused" });
    const push = () => agent.call("POST", `/projects/${id}/github/push`, { token });

    host.settings.rejectPushes = true;
    const rejected = (await push()).body;
    host.settings.rejectPushes = false;
    assert.equal(rejected.pushed, false);
    assert.match(rejected.reason, /^GitHub refused the push: .*403/);
    assert.equal((await agent.call("GET", `/projects/${id}`)).body.github.problem, rejected.reason);
    assert.deepEqual((await push()).body, { pushed: true });
    assert.equal((await agent.call("GET", `/projects/${id}`)).body.github.problem, undefined);

    host.revokeTokens();
    assert.deepEqual((await push()).body, {
      pushed: false,
      reason: "GitHub refused the token: sign in to GitHub again.",
    });
    assert.equal((await agent.call("POST", "/github/whoami", { token })).status, 401);
  });
});

async function anyFileHolds(dir: string, text: string): Promise<boolean> {
  for (const entry of await readdir(dir, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile()) continue;
    if ((await readFile(join(entry.parentPath, entry.name))).includes(text)) return true;
  }
  return false;
}
