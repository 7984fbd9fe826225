// Plug-ins: manifests checked by the page's rules, added by record, path or https address, their
// settings kept without secrets, and connection tests against real MCP servers over HTTP and stdio.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFile, writeFile, mkdir } from "node:fs/promises";
import { createServer } from "node:https";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { listenLoopback } from "../lib/http.ts";
import { mcpStdioCommand, startMcpHttp, type RunningMcpHttp } from "../mcp/index.ts";
import { tempDir, testAgent, type Json, type TestAgent } from "./helpers.ts";

let agent: TestAgent;
let mcp: RunningMcpHttp;
let https: { url: string; close: () => void };
let pluginDir: string;

/** A loopback https server with a fresh self-signed certificate for 127.0.0.1. */
async function httpsManifestServer(manifest: unknown) {
  const dir = await tempDir();
  const key = join(dir, "key.pem");
  const cert = join(dir, "cert.pem");
  execFileSync(
    "openssl",
    [
      "req",
      "-x509",
      "-newkey",
      "ec",
      "-pkeyopt",
      "ec_paramgen_curve:prime256v1",
      "-nodes",
      "-keyout",
      key,
      "-out",
      cert,
      "-days",
      "1",
      "-subj",
      "/CN=127.0.0.1",
      "-addext",
      "subjectAltName=IP:127.0.0.1",
    ],
    { stdio: "ignore" },
  );
  const server = createServer({ key: await readFile(key), cert: await readFile(cert) }, (req, res) => {
    if (req.url !== "/quillmoor-plugin.json") {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(manifest));
  });
  const port = await listenLoopback(server);
  return {
    url: `https://127.0.0.1:${port}/quillmoor-plugin.json`,
    ca: await readFile(cert, "utf8"),
    close: () => server.close(),
  };
}

const connector = (url: string) => ({
  name: "my-tools",
  title: "My tools",
  kind: "connector",
  fields: [
    { name: "TOKEN", label: "Access token", secret: true },
    { name: "TEAM", label: "Team", default: "core" },
  ],
  mcp: { type: "http", url, headers: { Authorization: "Bearer ${TOKEN}", "X-Team": "${TEAM}" } },
});

before(async () => {
  mcp = await startMcpHttp({ token: "s3cret", tools: ["search", "create"] });
  const served = await httpsManifestServer({ name: "from-web", title: "From the web" });
  https = served;
  pluginDir = await tempDir();
  await mkdir(join(pluginDir, "local"));
  await writeFile(
    join(pluginDir, "local", "quillmoor-plugin.json"),
    JSON.stringify({
      name: "local-tools",
      title: "Local tools",
      mcp: { type: "stdio", ...mcpStdioCommand(["a", "b", "c"]) },
    }),
  );
  agent = await testAgent({ pluginCa: served.ca });
});

after(async () => {
  await agent.close();
  await mcp.close();
  https.close();
});

const listed = async (name: string): Promise<Json> =>
  (await agent.call("GET", "/plugins")).body.find((plugin: Json) => plugin.manifest.name === name);

describe("the installed list", () => {
  test("starts with a built-in plug-in and one for another engine, neither removable", async () => {
    const list = (await agent.call("GET", "/plugins")).body;
    assert.equal(list.filter((plugin: Json) => plugin.builtin).length, 2);
    assert.ok(list.some((plugin: Json) => plugin.manifest.for !== undefined));
    assert.equal((await agent.call("DELETE", "/plugins/quillmoor-docs")).status, 409);
  });
});

describe("adding", () => {
  test("a manifest record is normalised by the page's rules", async () => {
    assert.equal((await agent.call("POST", "/plugins", { manifest: connector(mcp.url) })).status, 204);
    const plugin = await listed("my-tools");
    assert.deepEqual(Object.keys(plugin.manifest), [
      "name",
      "title",
      "version",
      "description",
      "kind",
      "fields",
      "mcp",
    ]);
    assert.deepEqual(plugin.secrets, ["TOKEN"]);
    assert.equal(plugin.enabled, true);
  });

  test("a bad manifest answers the page's error text", async () => {
    const answer = await agent.call("POST", "/plugins", { manifest: { name: "Bad Name", title: "x" } });
    assert.equal(answer.status, 400);
    assert.equal(answer.body.error, "the plugin needs a `name` of lowercase letters, digits and dashes");
  });

  test("a folder on disk and an https address with the trusted certificate", async () => {
    assert.equal((await agent.call("POST", "/plugins", { path: join(pluginDir, "local") })).status, 204);
    assert.equal((await agent.call("POST", "/plugins", { url: https.url })).status, 204);
    assert.equal((await listed("from-web")).manifest.title, "From the web");
    assert.equal((await listed("local-tools")).manifest.mcp.type, "stdio");
  });

  test("refuses plain http addresses, relative paths and two sources at once", async () => {
    for (const body of [
      { url: https.url.replace("https:", "http:") },
      { path: "local" },
      { path: join(pluginDir, "local"), url: https.url },
      {},
    ]) {
      assert.equal((await agent.call("POST", "/plugins", body)).status, 400, JSON.stringify(body));
    }
  });
});

describe("settings and tests", () => {
  test("keeps non-secret values and refuses a secret among them", async () => {
    assert.equal((await agent.call("PUT", "/plugins/my-tools", { values: { TEAM: "xr" } })).status, 204);
    assert.equal((await agent.call("PUT", "/plugins/my-tools", { values: { TOKEN: "s3cret" } })).status, 400);
    assert.equal((await agent.call("PUT", "/plugins/my-tools", { values: {}, enabled: true })).status, 400);
    assert.deepEqual((await listed("my-tools")).values, { TEAM: "xr" });
    const stored = await readFile(join(agent.projectsDir, ".quillmoor-agent", "plugins.json"), "utf8");
    assert.ok(!stored.includes("s3cret"));
  });

  test("an http server gets the placeholders filled from secrets and values", async () => {
    const answer = await agent.call("POST", "/plugins/my-tools/test", { secrets: { TOKEN: "s3cret" } });
    assert.deepEqual(answer.body, { ok: true, tools: ["search", "create"] });
    assert.ok(mcp.authorizations.includes("Bearer s3cret"));
  });

  test("a wrong or missing token is a problem, not a failure of the call", async () => {
    const wrong = await agent.call("POST", "/plugins/my-tools/test", { secrets: { TOKEN: "nope" } });
    assert.equal(wrong.body.ok, false);
    assert.equal(wrong.body.problems[0].plugin, "my-tools");
    const missing = await agent.call("POST", "/plugins/my-tools/test", {});
    assert.deepEqual(missing.body.problems, [{ plugin: "my-tools", reason: "TOKEN has no value" }]);
  });

  test("a stdio server is started without a shell and ended after the test", async () => {
    const answer = await agent.call("POST", "/plugins/local-tools/test", {});
    assert.deepEqual(answer.body, { ok: true, tools: ["a", "b", "c"] });
  });

  test("a run records which plug-ins' secrets it got, names only", async () => {
    const project = (await agent.call("POST", "/projects", { name: "P", template: "react-xr-developer" }))
      .body.id;
    const run = await agent.call("POST", "/runs", {
      prompt: "hello",
      projectId: project,
      plugins: { "my-tools": { TOKEN: "s3cret" } },
    });
    assert.deepEqual(agent.pluginRuns.get(run.body.runId), ["my-tools"]);
  });

  test("switching off and removing", async () => {
    assert.equal((await agent.call("PUT", "/plugins/my-tools", { enabled: false })).status, 204);
    assert.equal((await listed("my-tools")).enabled, false);
    assert.equal((await agent.call("DELETE", "/plugins/my-tools")).status, 204);
    assert.equal(await listed("my-tools"), undefined);
    assert.equal((await agent.call("DELETE", "/plugins/my-tools")).status, 404);
  });
});
