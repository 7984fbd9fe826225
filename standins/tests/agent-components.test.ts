// Components and native engines: the runtime, the scene-check browser and its download, tool chains.
import assert from "node:assert/strict";
import { chmod, mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, test } from "node:test";
import { agentForFile, tempDir, testAgent, waitFor } from "./helpers.ts";

const agent = agentForFile();

const components = async () => (await agent.call("GET", "/components")).body;

describe("components", () => {
  test("report the agent's own Node and the node on PATH", async () => {
    const record = await components();
    assert.equal(record.runtime.builtin, process.versions.node);
    assert.match(record.runtime.system, /^\d+\.\d+\.\d+$/);
    assert.equal(record.runtime.active, "builtin");
    const system = (await agent.call("PUT", "/components", { runtime: "system" })).body;
    assert.equal(system.runtime.active, "system");
    assert.equal((await agent.call("PUT", "/components", { runtime: "other" })).status, 400);
  });

  test("choosing the node on PATH as the first call of a fresh agent looks for it", async () => {
    const fresh = await testAgent();
    try {
      const record = (await fresh.call("PUT", "/components", { runtime: "system" })).body;
      assert.equal(record.runtime.active, "system");
      assert.match(record.runtime.system, /^\d+\.\d+\.\d+$/);
    } finally {
      await fresh.close();
    }
  });

  test("use the user's own browser only when its path is an executable file", async () => {
    const dir = await tempDir();
    const program = join(dir, "brave");
    await writeFile(program, "#!/bin/sh\n");
    await mkdir(join(dir, "folder"));
    const cases: [string, string, boolean][] = [
      ["not executable", program, false],
      ["a folder", join(dir, "folder"), false],
      ["missing", join(dir, "nothing"), false],
    ];
    for (const [label, path, own] of cases) {
      const record = (await agent.call("PUT", "/components", { browser: "own", browserPath: path })).body;
      assert.equal(record.browser.source === "own", own, label);
      assert.equal(record.settings.browserPath, path);
    }
    await chmod(program, 0o755);
    const record = (await agent.call("PUT", "/components", { browserPath: program })).body;
    assert.deepEqual([record.browser.source, record.browser.path], ["own", program]);
    assert.equal((await agent.call("PUT", "/components", { browserPath: "relative/chrome" })).status, 400);
    await agent.call("PUT", "/components", { browser: "auto" });
  });

  test("download a browser step by step, and fail when told to", async () => {
    await agent.call("POST", "/control/components", {
      hideFoundBrowser: true,
      downloadMs: 2000,
      downloadFails: true,
    });
    assert.equal((await components()).browser.path, undefined);
    const started = (await agent.call("POST", "/components/browser/install")).body;
    assert.equal(started.browser.download.status, "downloading");
    const failed = await waitFor(async () => {
      const download = (await components()).browser.download;
      return download.status === "failed" ? download : undefined;
    });
    assert.ok(failed.error && failed.done > 0 && failed.done < failed.total);

    await agent.call("POST", "/control/components", { downloadFails: false });
    const again = (await agent.call("POST", "/components/browser/install")).body;
    assert.deepEqual(again.browser.download, { status: "downloading", done: 0, total: 150_000_000 });
    const done = await waitFor(async () => {
      const record = await components();
      return record.browser.download.status === "done" ? record : undefined;
    });
    assert.equal(done.browser.source, "downloaded");
    assert.match(done.browser.path, /chrome$/);
  });
});

describe("tool chains", () => {
  test("find nothing on this machine, or answer the report a test sets", async () => {
    assert.deepEqual((await agent.call("GET", "/toolchains")).body, {
      unity: { cli: false, editors: [] },
      unreal: { editors: [] },
      cppInstall: { state: "idle" },
    });
  });

  test("an install works for a while, then is done or failed with a message", async () => {
    const report = {
      unity: { cli: true, editors: [] },
      unreal: { editors: [], cpp: { ready: false, install: "vs" } },
    };
    await agent.call("POST", "/control/toolchains", {
      report,
      installMs: 50_000,
      installError: "No disk space",
    });
    await agent.call("POST", "/toolchains/unreal-cpp/install");
    assert.equal((await agent.call("GET", "/toolchains")).body.cppInstall.state, "working");
    const failed = await waitFor(async () => {
      const state = (await agent.call("GET", "/toolchains")).body.cppInstall;
      return state.state === "failed" ? state : undefined;
    });
    assert.equal(failed.message, "No disk space");

    await agent.call("POST", "/control/toolchains", { installError: null });
    await agent.call("POST", "/toolchains/unreal-cpp/install");
    const done = await waitFor(async () => {
      const answer = (await agent.call("GET", "/toolchains")).body;
      return answer.cppInstall.state === "done" ? answer : undefined;
    });
    assert.equal(done.unreal.cpp.ready, true);
  });
});
