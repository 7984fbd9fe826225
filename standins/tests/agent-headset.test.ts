// Headset editing sessions: unguessable links outside the agent's token and log, pushes answering
// the headset's commands in order, expiry, stops, and the test settings.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { createProject, testAgent, removeTempDirs } from "./helpers.ts";
import { after } from "node:test";

after(removeTempDirs);

async function withSession(body: (s: Session) => Promise<void>) {
  const lines: string[] = [];
  const agent = await testAgent({ log: (line) => lines.push(line) });
  try {
    const { id } = await createProject(agent);
    const started = await agent.call("POST", `/projects/${id}/authoring/headset`, {
      path: "film.motion.json",
    });
    assert.equal(started.status, 200);
    await body({ agent, project: id, ...started.body, lines });
  } finally {
    await agent.close();
  }
}

interface Session {
  agent: Awaited<ReturnType<typeof testAgent>>;
  project: string;
  id: string;
  url: string;
  expiresAt: string;
  lines: string[];
}

const push = (s: Session, state: unknown = { info: { frame: 0 } }) =>
  s.agent.call("PUT", `/projects/${s.project}/authoring/headset/${s.id}`, state);
const queue = (s: Session, intent: unknown) =>
  fetch(`${s.url}/intents`, { method: "POST", body: JSON.stringify(intent) });

describe("headset editing sessions", () => {
  test("a session has a 128-bit id, a separate link secret on another listener and ten minutes", async () => {
    await withSession(async (s) => {
      assert.match(s.id, /^[0-9a-f]{32}$/);
      const link = new URL(s.url);
      assert.equal(link.hostname, "127.0.0.1");
      assert.notEqual(link.port, new URL(s.agent.url).port);
      assert.match(link.pathname, /^\/headset\/[0-9a-f]{32}$/);
      assert.ok(!s.url.includes(s.id));
      const minutes = (Date.parse(s.expiresAt) - Date.now()) / 60000;
      assert.ok(minutes > 9.9 && minutes <= 10, `expires in ${minutes} minutes`);
      // The page needs no token; a guessed link finds nothing.
      const page = await fetch(s.url);
      assert.equal(page.status, 200);
      assert.match(await page.text(), /Headset editing/);
      const guessed = await fetch(s.url.replace(/[0-9a-f]{32}$/, "0".repeat(32)));
      assert.equal(guessed.status, 404);
      assert.ok(!s.lines.some((line) => line.includes(link.pathname.slice(9))), "the link is never logged");
    });
  });

  test("pushes keep the state for the page and answer the queued intents in order, once", async () => {
    await withSession(async (s) => {
      await push(s, { samples: [], shot: null, info: { frame: 12, name: "Cube" } });
      const seen = await (await fetch(`${s.url}/state`)).json();
      assert.deepEqual(seen.state.info, { frame: 12, name: "Cube" });
      assert.match(seen.preview, /^http:\/\/127\.0\.0\.1:\d+\/$/);
      for (const intent of [{ action: "seek", frame: 40 }, { action: "key" }]) {
        assert.equal((await queue(s, { ...intent, basis: { frame: 12 } })).status, 204);
      }
      assert.deepEqual(
        (await push(s)).body.intents.map((i: { action: string }) => i.action),
        ["seek", "key"],
      );
      assert.deepEqual((await push(s)).body, { intents: [] });
    });
  });

  for (const [name, intent] of [
    ["a list", "[1]"],
    ["no JSON", "{"],
  ] as const) {
    test(`the page refuses ${name} as a command`, async () => {
      await withSession(async (s) => {
        const answer = await fetch(`${s.url}/intents`, { method: "POST", body: intent });
        assert.equal(answer.status, 400);
        assert.deepEqual((await push(s)).body, { intents: [] });
      });
    });
  }

  test("a stopped session refuses pushes and its link with a text, and the stop is recorded", async () => {
    await withSession(async (s) => {
      const stopped = await s.agent.call("DELETE", `/projects/${s.project}/authoring/headset/${s.id}`);
      assert.equal(stopped.status, 204);
      const refused = await push(s);
      assert.equal(refused.status, 404);
      assert.equal(refused.body.error, "This headset editing session has expired or was disconnected.");
      const page = await fetch(s.url);
      assert.equal(page.status, 404);
      assert.equal(await page.text(), "This headset editing session has expired or was disconnected.");
      assert.deepEqual((await s.agent.call("GET", "/control/headset")).body, { stops: [s.id] });
    });
  });

  test("an expired session refuses pushes, the page and new commands", async (t) => {
    await withSession(async (s) => {
      await s.agent.call("POST", "/control/headset", { lifetimeMs: 50 });
      // The agent runs in this process: its clock is moved past the lifetime rather than waited for.
      t.mock.timers.enable({ apis: ["Date"], now: Date.now() });
      const short = await s.agent.call("POST", `/projects/${s.project}/authoring/headset`, { path: "t" });
      t.mock.timers.tick(80);
      const expired = { ...s, id: short.body.id, url: short.body.url };
      assert.equal((await push(expired)).status, 404);
      assert.equal((await queue(expired, { action: "save" })).status, 404);
      assert.equal((await push(s)).status, 200, "the first, ten-minute session still lives");
    });
  });

  test("the settings make pushes slow and make them fail after n", async () => {
    await withSession(async (s) => {
      await s.agent.call("POST", "/control/headset", { answerDelayMs: 30, failAfterPushes: 2 });
      assert.equal((await push(s)).status, 200);
      assert.equal((await push(s)).status, 200);
      const failed = await push(s);
      assert.equal(failed.status, 503);
      assert.equal(failed.body.error, "The headset editing session failed.");
      await s.agent.call("POST", "/control/headset", { failAfterPushes: null });
      assert.equal((await push(s)).status, 200);
    });
  });

  test("a session of another project is not reachable through this one", async () => {
    await withSession(async (s) => {
      const other = await createProject(s.agent);
      assert.equal((await push({ ...s, project: other.id })).status, 404);
      assert.equal((await push(s)).status, 200);
    });
  });
});
