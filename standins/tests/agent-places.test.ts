// The agent's own settings: projects folder, command-line tool, access tokens and components.
import assert from "node:assert/strict";
import { access, constants, readFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, test } from "node:test";
import { agentForFile } from "./helpers.ts";

const agent = agentForFile();

describe("agent settings", () => {
  test("the command-line tool is absent until installed", async () => {
    assert.equal((await agent.call("GET", "/cli")).body.installed, undefined);
    assert.equal((await agent.call("POST", "/cli/install")).status, 204);
    const installed = (await agent.call("GET", "/cli")).body.installed;
    assert.match(installed, /\/\.local\/bin\/quill$/);
    await access(installed, constants.X_OK);
  });

  test("a token's text is answered once and kept nowhere", async () => {
    const { token } = (await agent.call("POST", "/tokens", { name: "ci", scope: "run" })).body;
    assert.match(token, /^qm_[0-9a-f]{48}$/);
    const list = (await agent.call("GET", "/tokens")).body;
    assert.deepEqual(Object.keys(list[0]), ["id", "name", "scope", "createdAt"]);
    const stored = await readFile(join(agent.projectsDir, ".quillmoor-agent", "tokens.json"), "utf8");
    assert.ok(!stored.includes(token));
    assert.equal((await agent.call("POST", "/tokens", { name: "x", scope: "root" })).status, 400);
    assert.equal((await agent.call("DELETE", `/tokens/${list[0].id}`)).status, 204);
    assert.deepEqual((await agent.call("GET", "/tokens")).body, []);
  });
});
