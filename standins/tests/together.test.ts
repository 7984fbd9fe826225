// The agent and the hosted stand-in together: the loopback sign-in road and publishing.
import assert from "node:assert/strict";
import { createHash, randomBytes } from "node:crypto";
import { after, before, test } from "node:test";
import { startHosted, type RunningHosted } from "../hosted/index.ts";
import { createProject, removeTempDirs, testAgent, type TestAgent } from "./helpers.ts";

let hosted: RunningHosted;
let agent: TestAgent;
before(async () => {
  hosted = await startHosted({ log: () => undefined });
  agent = await testAgent({ hostedUrl: hosted.url });
});
after(async () => {
  await agent.close();
  await hosted.close();
  await removeTempDirs();
});

/** The provider sign-in as the page runs it: the agent listens, the browser follows the redirects. */
async function signIn() {
  const verifier = randomBytes(32).toString("base64url");
  const challenge = createHash("sha256").update(verifier).digest("base64url");
  const { redirectTo } = (await agent.call("POST", "/account/signin/start")).body;
  const authorize = `${hosted.url}/auth/v1/authorize?provider=github&redirect_to=${encodeURIComponent(redirectTo)}&code_challenge=${challenge}&code_challenge_method=s256&skip_http_redirect=true`;
  const browser = await fetch(authorize);
  assert.equal(browser.status, 200, "the browser lands on the agent's page");
  const result = (await agent.call("GET", "/account/signin/result")).body;
  assert.equal(result.status, "done");
  const exchange = await fetch(`${hosted.url}/auth/v1/token?grant_type=pkce`, {
    method: "POST",
    headers: { apikey: hosted.publishableKey, "content-type": "application/json" },
    body: JSON.stringify({ auth_code: result.code, code_verifier: verifier }),
  });
  assert.equal(exchange.status, 200);
  return (await exchange.json()) as { access_token: string };
}

test("a provider sign-in through the agent's loopback address gives a session", async () => {
  const session = await signIn();
  const profile = await fetch(`${hosted.url}/api/profile`, {
    headers: { authorization: `Bearer ${session.access_token}` },
  });
  assert.equal(profile.status, 200);
});

test("publishing through the agent records the app in the web API", async () => {
  const session = await signIn();
  const { id } = await createProject(agent, "Published Together");
  const published = await agent.call("POST", `/projects/${id}/publish`, {
    accessToken: session.access_token,
    title: "Together",
    visibility: "private",
    forkable: true,
    includeBuild: false,
  });
  assert.equal(published.status, 200);
  assert.equal(typeof published.body.key, "string");
  const { apps } = await (
    await fetch(`${hosted.url}/api/apps`, { headers: { authorization: `Bearer ${session.access_token}` } })
  ).json();
  assert.deepEqual(
    apps.map((app: { title: string; address: string; forkable: boolean }) => [
      app.title,
      app.address,
      app.forkable,
    ]),
    [["Together", published.body.url, true]],
  );
  const refused = await agent.call("POST", `/projects/${id}/publish`, {
    accessToken: "not-a-session",
    title: "Together",
    visibility: "public",
  });
  assert.equal(refused.status, 401);
});

test("forking asks the web API for the app: a seeded app is continued, an unknown code refused", async () => {
  const fork = await agent.call("POST", "/projects/fork", { appId: "k3v9x2qa" });
  assert.equal(fork.status, 200);
  assert.equal(fork.body.name, "Orbit Garden");
  assert.equal(fork.body.template, "webxr");
  const unknown = await agent.call("POST", "/projects/fork", { appId: "zzzzzzzz" });
  assert.equal(unknown.status, 404);
  assert.equal(typeof unknown.body.error, "string");
});
