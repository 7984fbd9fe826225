// Test controls of the report routes: scripted answers of the web API, and the agent's telemetry
// switch and queued error reports read and set from the handle.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startHosted, type RunningHosted, type ScriptedRoute } from "../hosted/index.ts";
import { agentForFile, createProject, isTerminalState, readStream } from "./helpers.ts";

let hosted: RunningHosted;
const log: string[] = [];
let token: string;

before(async () => {
  hosted = await startHosted({ log: (line) => log.push(line) });
  const auth = (path: string, body: unknown) =>
    fetch(`${hosted.url}/auth/v1${path}`, {
      method: "POST",
      headers: { apikey: hosted.publishableKey, "content-type": "application/json" },
      body: JSON.stringify(body),
    });
  await auth("/otp", { email: "reports@quillmoor.example", create_user: true });
  const code = /code (\d{6})/.exec(log.at(-1)!)![1];
  token = (
    (await (
      await auth("/verify", { email: "reports@quillmoor.example", token: code, type: "email" })
    ).json()) as {
      access_token: string;
    }
  ).access_token;
});
after(() => hosted.close());

const requests: Record<ScriptedRoute, () => Promise<Response>> = {
  telemetry: () => post("/api/telemetry", { runId: "r1", engine: "pi" }),
  feedback: () => post("/api/feedback", { runId: "r1", targetSeq: 1, rating: "up" }),
  errors: () => post("/api/errors", { reports: [{ surface: "app", name: "Error", message: "x" }] }),
  assignment: () =>
    fetch(`${hosted.url}/api/experiments/assignment?engine=pi`, {
      headers: { authorization: `Bearer ${token}` },
    }),
};

function post(path: string, body: unknown) {
  return fetch(`${hosted.url}${path}`, {
    method: "POST",
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: JSON.stringify(body),
  });
}

describe("scripted answers of the report routes", () => {
  for (const route of Object.keys(requests) as ScriptedRoute[]) {
    test(`${route}: refusals as scripted, then the normal answer again`, async () => {
      for (const [status, message] of [
        [500, "resting"],
        [400, "400"],
        [422, "rating is not known"],
        [400, "the record is invalid"],
      ] as const) {
        hosted.scriptAnswer(route, { status, message });
        const answer = await requests[route]();
        assert.equal(answer.status, status);
        assert.deepEqual(await answer.json(), { error: message });
      }
      hosted.scriptAnswer(route, null);
      assert.ok((await requests[route]()).ok);
    });
  }

  test("a delay holds the answer, then answers normally", async () => {
    hosted.scriptAnswer("feedback", { delayMs: 300 });
    const kept = hosted.inbox.feedback.length;
    const started = performance.now();
    assert.equal((await requests.feedback()).status, 204);
    // Only a lower bound: a timer never fires before its time.
    assert.ok(performance.now() - started >= 250);
    assert.equal(hosted.inbox.feedback.length, kept + 1);
    hosted.scriptAnswer("feedback", null);
  });

  test("a scripted answer still needs the bearer, and a status outside refusals is not taken", async () => {
    hosted.scriptAnswer("telemetry", { status: 500 });
    const answer = await fetch(`${hosted.url}/api/telemetry`, { method: "POST", body: "{}" });
    assert.equal(answer.status, 401);
    hosted.scriptAnswer("telemetry", null);
    assert.throws(() => hosted.scriptAnswer("telemetry", { status: 200 }));
  });
});

describe("the agent's telemetry switch and queued reports on its handle", () => {
  const agent = agentForFile();

  test("the switch reads what the page last set", async () => {
    assert.equal(agent.telemetryOn(), true);
    await agent.call("PUT", "/telemetry", { on: false });
    assert.equal(agent.telemetryOn(), false);
    await agent.call("PUT", "/telemetry", { on: true });
    assert.equal(agent.telemetryOn(), true);
  });

  test("reports queued from the handle, malformed ones too, are handed over once", async () => {
    await agent.call("POST", "/errors/take");
    const reports = [{ surface: "agent", name: "Error", message: "one" }, { surface: "agent" }, null];
    agent.errorReports.push(...reports);
    assert.deepEqual((await agent.call("POST", "/errors/take")).body, { reports });
    assert.deepEqual(agent.errorReports, []);
    assert.deepEqual((await agent.call("POST", "/errors/take")).body, { reports: [] });
  });

  test("a [quota] run fails with the provider's 429 answer", async () => {
    const { id: projectId } = await createProject(agent, "Quota");
    const { runId } = (await agent.call("POST", "/runs", { prompt: "Go [quota]", projectId, engine: "pi" }))
      .body;
    const { messages } = await readStream(agent, runId, -1, isTerminalState);
    const error = messages.find((message) => message.event === "error");
    assert.match(error!.data.event.message, /^Error: 429 \{"error"/);
    assert.equal(messages.at(-1)!.data.event.state, "failed");
  });
});
