// The hosted stand-in's request recorder: what suites read to see what the page sent.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startHosted, type RunningHosted } from "../hosted/index.ts";

let hosted: RunningHosted;

before(async () => {
  hosted = await startHosted({ log: () => {} });
});
after(() => hosted.close());

test("records method, path and headers of every request, in order, without the query", async () => {
  await fetch(`${hosted.url}/api/community?sort=likes&skill=a%20b`, {
    headers: { authorization: "Bearer t" },
  });
  await fetch(`${hosted.url}/auth/v1/token?grant_type=pkce`, {
    method: "POST",
    headers: { apikey: hosted.publishableKey, "content-type": "application/json" },
    body: JSON.stringify({ auth_code: "secret-code", code_verifier: "v" }),
  });
  await fetch(`${hosted.url}/api/team`, { method: "OPTIONS", headers: { origin: "http://x.test" } });

  assert.deepEqual(
    hosted.requests.map(({ method, path }) => [method, path]),
    [
      ["GET", "/api/community"],
      ["POST", "/auth/v1/token"],
      ["OPTIONS", "/api/team"],
    ],
  );
  assert.equal(hosted.requests[0].headers.authorization, "Bearer t");
  assert.equal(hosted.requests[1].headers.apikey, hosted.publishableKey);
  assert.ok(!JSON.stringify(hosted.requests).includes("secret-code"));
  assert.ok(!JSON.stringify(hosted.requests).includes("likes"));
});
