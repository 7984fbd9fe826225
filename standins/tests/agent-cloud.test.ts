// Cloud agents in the agent stand-in: credentials per provider, a move with its steps, the
// operations on a cloud project, restore of the kept copy, and the team's shared projects.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startHosted, type RunningHosted } from "../hosted/index.ts";
import { signInWithCode } from "./hosted-session.ts";
import { removeTempDirs, testAgent, type TestAgent } from "./helpers.ts";

let hosted: RunningHosted;
let agent: TestAgent;
let accessToken: string;
const log: string[] = [];

before(async () => {
  hosted = await startHosted({ log: (line) => log.push(line) });
  agent = await testAgent({ hostedUrl: hosted.url, speed: 5 });
  accessToken = (await signInWithCode(hosted, log, "cloud@example.com")).access_token;
});

after(async () => {
  await agent.close();
  await hosted.close();
  await removeTempDirs();
});

const server = { url: "https://agent.example:4747", token: "t" };
const newProject = async (name: string) =>
  (await agent.call("POST", "/projects", { name, template: "webxr" })).body.id as string;

describe("credentials", () => {
  const cases: [string, string, Record<string, unknown>, number][] = [
    ["an E2B key of the key form", "e2b", { apiKey: "e2b_0123456789abcdefXYZ" }, 204],
    ["an E2B key of another form", "e2b", { apiKey: "sk-0123456789abcdef" }, 401],
    ["a server over https", "server", server, 204],
    ["a server on loopback", "server", { url: "http://127.0.0.1:4747", token: "t" }, 204],
    ["a server over plain http elsewhere", "server", { url: "http://agent.example:4747", token: "t" }, 400],
    ["a server without a token", "server", { url: "https://agent.example" }, 401],
    [
      "the Quillmoor cloud with a token the web API does not accept",
      "quillmoor",
      { accessToken: "forged" },
      401,
    ],
    ["an unknown provider", "mars", {}, 400],
  ];
  for (const [name, provider, credentials, status] of cases) {
    test(name, async () => {
      const id = await newProject(`Cred ${provider}`);
      assert.equal(
        (await agent.call("POST", `/projects/${id}/cloud`, { provider, credentials })).status,
        status,
      );
    });
  }
});

describe("a project in the cloud", () => {
  test("moving up shows steps, then pause, resume, share, and back", async () => {
    const id = await newProject("Up and back");
    assert.deepEqual((await agent.call("GET", `/projects/${id}/cloud`)).body, {});
    const moving = agent.call("POST", `/projects/${id}/cloud`, {
      provider: "quillmoor",
      credentials: { accessToken },
      share: true,
    });
    // The steps show while the move runs: ask until one shows or the move has ended.
    let ended = false;
    void moving.then(() => (ended = true));
    const steps = new Set<string>();
    while (!ended) {
      const step = (await agent.call("GET", `/projects/${id}/cloud`)).body.cloud?.step;
      if (typeof step === "string") steps.add(step);
    }
    assert.ok(steps.size > 0, "a step was shown");
    assert.equal((await moving).status, 204);
    const cloud = (await agent.call("GET", `/projects/${id}`)).body.cloud;
    assert.deepEqual(
      [cloud.provider, cloud.state, cloud.shared, cloud.hostVersion],
      ["quillmoor", "running", true, "0.21.4"],
    );
    const act = (path: string, body: Record<string, unknown> = {}) =>
      agent.call("POST", `/projects/${id}/cloud/${path}`, { credentials: { accessToken }, ...body });
    await act("pause");
    assert.equal((await act("status")).body.cloud.state, "paused");
    await act("resume");
    await act("share", { share: false });
    assert.deepEqual(
      [(await act("status")).body.cloud.state, (await act("status")).body.cloud.shared],
      ["running", false],
    );
    assert.equal((await act("status", { credentials: {} })).status, 401);
    assert.equal((await act("return")).status, 204);
    assert.equal((await agent.call("GET", `/projects/${id}`)).body.cloud, undefined);
  });

  test("a gone cloud cannot be paused or moved back, but its kept copy comes back", async () => {
    const id = await newProject("Gone");
    await agent.call("PUT", `/projects/${id}/file`, { path: "note.txt", content: "before" });
    await agent.call("POST", `/projects/${id}/cloud`, { provider: "server", credentials: server });
    await agent.call("PUT", `/projects/${id}/file`, { path: "note.txt", content: "after" });
    await agent.call("POST", "/control/cloud", { projectId: id, state: "gone" });
    const act = (path: string) =>
      agent.call("POST", `/projects/${id}/cloud/${path}`, { credentials: server });
    assert.equal((await act("pause")).status, 409);
    assert.equal((await act("return")).status, 409);
    assert.equal((await act("restore")).status, 204);
    const note = (await agent.call("GET", `/projects/${id}/file?path=note.txt`)).body.content;
    assert.equal(note, "before");
    assert.equal((await agent.call("GET", `/projects/${id}`)).body.cloud, undefined);
  });

  test("leave is only for a project joined from the team; the team's list marks what is open", async () => {
    await agent.call("POST", "/control/cloud", {
      team: [{ ref: "team/one", name: "Shared one", state: "running" }],
    });
    const list = () => agent.call("POST", "/cloud/team", { credentials: { accessToken } });
    assert.deepEqual((await list()).body.projects, [
      { ref: "team/one", name: "Shared one", state: "running", open: false },
    ]);
    assert.equal((await agent.call("POST", "/cloud/team", { credentials: {} })).status, 401);
    const joined = (
      await agent.call("POST", `/cloud/team/${encodeURIComponent("team/one")}/join`, {
        credentials: { accessToken },
      })
    ).body.projectId;
    assert.equal((await list()).body.projects[0].open, true);
    const cloud = (await agent.call("GET", `/projects/${joined}`)).body.cloud;
    assert.deepEqual([cloud.joined, cloud.manages], [true, false]);
    assert.equal(
      (await agent.call("POST", `/projects/${joined}/cloud/return`, { credentials: { accessToken } })).status,
      403,
    );
    assert.equal((await agent.call("POST", `/projects/${joined}/cloud/leave`, {})).status, 204);
    assert.equal((await agent.call("GET", `/projects/${joined}`)).status, 404);
    const own = await newProject("Own");
    assert.equal((await agent.call("POST", `/projects/${own}/cloud/leave`, {})).status, 409);
  });
});
