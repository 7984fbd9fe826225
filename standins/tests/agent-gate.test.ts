// The checks every agent request passes: token, Host, CORS, answers for empty results and errors.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { agentForFile, call, rawRequest, testAgent, TOKEN } from "./helpers.ts";

const E2E_ORIGIN = "http://127.0.0.1:4173";
const agent = agentForFile({ allowedOrigins: ["quillmoor-app://localhost", E2E_ORIGIN] });

const host = () => `127.0.0.1:${agent.port}`;

describe("bearer token", () => {
  const cases: [string, Record<string, string>, number][] = [
    ["the right token", { authorization: `Bearer ${TOKEN}` }, 200],
    ["no authorization header", {}, 401],
    ["a wrong token of the same length", { authorization: `Bearer ${"b".repeat(64)}` }, 401],
    ["a prefix of the token", { authorization: `Bearer ${TOKEN.slice(0, 10)}` }, 401],
    ["another scheme", { authorization: `Basic ${TOKEN}` }, 401],
    ["an empty bearer", { authorization: "Bearer " }, 401],
  ];
  for (const [name, headers, status] of cases) {
    test(name, async () => {
      const answer = await rawRequest(agent.port, "GET", "/health", { host: host(), ...headers });
      assert.equal(answer.status, status);
      if (status === 401) assert.deepEqual(JSON.parse(answer.body), { error: "unauthorized" });
    });
  }

  test("the token in the query is accepted only for the event stream", async () => {
    const health = await rawRequest(agent.port, "GET", `/health?token=${TOKEN}`, { host: host() });
    assert.equal(health.status, 401);
    const stream = await rawRequest(agent.port, "GET", `/runs/nope/events?since=-1&token=${TOKEN}`, {
      host: host(),
    });
    assert.equal(stream.status, 404, "past the token check, the run is unknown");
    const wrong = await rawRequest(agent.port, "GET", `/runs/nope/events?since=-1&token=${"c".repeat(64)}`, {
      host: host(),
    });
    assert.equal(wrong.status, 401);
  });
});

describe("Host header", () => {
  const foreign = (port: number) => [
    "localhost:" + port,
    `127.0.0.1:${port + 1}`,
    "evil.example",
    `127.0.0.1`,
    "",
  ];
  test("anything but 127.0.0.1:<port> is refused with 421, before the token", async () => {
    for (const value of foreign(agent.port)) {
      const answer = await rawRequest(agent.port, "GET", "/health", {
        host: value,
        authorization: `Bearer ${TOKEN}`,
      });
      assert.equal(answer.status, 421, `Host "${value}"`);
    }
  });
});

describe("CORS", () => {
  const preflight = (origin: string) =>
    rawRequest(agent.port, "OPTIONS", "/projects", {
      host: host(),
      origin,
      "access-control-request-method": "POST",
      "access-control-request-headers": "authorization,content-type",
    });

  test("a preflight from an allowed origin is answered without a token", async () => {
    for (const origin of ["quillmoor-app://localhost", E2E_ORIGIN]) {
      const answer = await preflight(origin);
      assert.equal(answer.status, 204);
      assert.equal(answer.headers["access-control-allow-origin"], origin);
      assert.match(String(answer.headers["access-control-allow-methods"]), /PATCH/);
      assert.match(String(answer.headers["access-control-allow-headers"]), /authorization/);
      assert.match(String(answer.headers["access-control-allow-headers"]), /content-type/);
    }
  });

  test("a preflight from any other origin is refused and names no origin", async () => {
    const answer = await preflight("https://evil.example");
    assert.equal(answer.status, 403);
    assert.equal(answer.headers["access-control-allow-origin"], undefined);
  });

  test("answers to an allowed origin expose the custom headers", async () => {
    const answer = await rawRequest(agent.port, "GET", "/health", {
      host: host(),
      origin: E2E_ORIGIN,
      authorization: `Bearer ${TOKEN}`,
    });
    assert.equal(answer.headers["access-control-allow-origin"], E2E_ORIGIN);
    const exposed = String(answer.headers["access-control-expose-headers"]);
    assert.match(exposed, /x-quillmoor-usd-report/);
    assert.match(exposed, /x-quillmoor-check/);
  });

  test("the default setting allows only the app origin", async () => {
    const plain = await testAgent();
    try {
      const ask = (origin: string) =>
        rawRequest(plain.port, "OPTIONS", "/health", {
          host: `127.0.0.1:${plain.port}`,
          origin,
          "access-control-request-method": "GET",
        });
      assert.equal((await ask("quillmoor-app://localhost")).status, 204);
      assert.equal((await ask(E2E_ORIGIN)).status, 403);
    } finally {
      await plain.close();
    }
  });
});

describe("answers", () => {
  test("an empty result is 204 without a body", async () => {
    const project = await agent.call("POST", "/projects", { name: "Empty answers", template: "blank" });
    const write = await agent.call("PUT", `/projects/${project.body.id}/file`, {
      path: "a.txt",
      content: "x",
    });
    assert.equal(write.status, 204);
    assert.equal(write.body, undefined);
  });

  test("errors are {error, code?}", async () => {
    const missing = await agent.call("GET", "/projects/no-such-project");
    assert.equal(missing.status, 404);
    assert.equal(typeof missing.body.error, "string");
    assert.equal(missing.body.code, undefined);
    const unknownPath = await agent.call("GET", "/no/such/endpoint");
    assert.equal(unknownPath.status, 404);
    const badJson = await fetch(`${agent.url}/projects`, {
      method: "POST",
      headers: { authorization: `Bearer ${TOKEN}`, "content-type": "application/json" },
      body: "{not json",
    });
    assert.equal(badJson.status, 400);
    assert.equal(typeof (await badJson.json()).error, "string");
  });

  test("path parameters are percent-decoded after routing", async () => {
    const project = await agent.call("POST", "/projects", { name: "Decoded", template: "blank" });
    const encoded = encodeURIComponent(project.body.id).replace(/-/g, "%2D");
    const answer = await call(agent.url, "GET", `/projects/${encoded}`);
    assert.equal(answer.status, 200);
    assert.equal(answer.body.id, project.body.id);
    // An encoded slash stays inside one segment and names no project.
    assert.equal((await call(agent.url, "GET", "/projects/a%2Fb")).status, 404);
  });

  test("query strings are never logged", async () => {
    const lines: string[] = [];
    const logged = await testAgent({ log: (line) => lines.push(line) });
    try {
      await rawRequest(logged.port, "GET", `/runs/x/events?since=-1&token=${TOKEN}`, {
        host: `127.0.0.1:${logged.port}`,
      });
      await logged.call("GET", "/projects?secret=1");
      assert.ok(lines.length >= 2);
      for (const line of lines) {
        assert.ok(!line.includes(TOKEN), line);
        assert.ok(!line.includes("?"), line);
      }
    } finally {
      await logged.close();
    }
  });
});
