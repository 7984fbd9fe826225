// The settings screen end to end: the built page with the fake shell and the stand-in agent.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { openApp, openDesktopApp, screenshot, shellCalls, usePageAndAgent } from "../support/index.mjs";

const timeout = 90_000;
const viewport = { width: 1280, height: 820 };

const servers = usePageAndAgent();

function openSettings(search = "", secrets = {}) {
  return openDesktopApp(servers.server.origin, {
    shell: { sidecar: servers.agent.sidecar, secrets },
    path: `/settings${search}`,
    viewport,
  });
}

const current = (page) => page.locator('nav[aria-label="Settings"] [aria-current="page"]').textContent();
const heading = (page) => page.locator("section h2").first().textContent();

describe("the settings screen", () => {
  it("opens sections by the search, highlights the link, follows back and forward", { timeout }, async () => {
    const { page, close } = await openSettings();
    await page.getByRole("heading", { name: "Quillmoor account" }).waitFor();
    assert.equal(await current(page), "Quillmoor account");
    await page.getByRole("button", { name: "Continue with GitHub" }).waitFor();

    await page.getByRole("link", { name: "Run budget" }).click();
    await page.getByRole("heading", { name: "Run budget" }).waitFor();
    assert.equal(await current(page), "Run budget");
    assert.equal(new URL(page.url()).search, "?section=budget");
    await screenshot(page, "settings-budget");

    await page.getByRole("link", { name: "System One" }).click();
    await page.getByRole("heading", { name: "System One (fast decisions)" }).waitFor();
    await page.goBack();
    await page.getByRole("heading", { name: "Run budget" }).waitFor();
    await page.goForward();
    await page.getByRole("heading", { name: "System One (fast decisions)" }).waitFor();
    // The desktop application shows the updates section.
    await page.goto(`${servers.server.origin}/settings?section=updates`);
    await page.getByRole("heading", { name: "Updates" }).waitFor();
    await close();
  });

  it("shows only Usage and the telemetry switch under App in a plain browser", { timeout }, async () => {
    const app = await openApp(servers.server.origin, { path: "/settings?section=updates", viewport });
    await app.page.getByRole("heading", { name: "Quillmoor account" }).waitFor();
    const group = app.page.locator("nav div", { has: app.page.getByRole("heading", { name: "App" }) });
    assert.deepEqual(await group.getByRole("link").allTextContents(), ["Usage", "Help improve Quillmoor"]);
    await app.close();
    assert.deepEqual(app.pageErrors.map(String), []);
  });

  it("falls back to the account section for unknown and numeric keys", { timeout }, async () => {
    for (const search of ["?section=nope", "?section=5"]) {
      const { page, close } = await openSettings(search);
      await page.getByRole("heading", { name: "Quillmoor account" }).waitFor();
      assert.equal(await heading(page), "Quillmoor account");
      await close();
    }
  });

  it(
    "sends the saved budget and no fast member while signed out with the next run",
    { timeout },
    async () => {
      const { page, close } = await openSettings("?section=budget");
      await page.getByLabel("max tokens").fill("150000");
      await page.getByLabel("max $").fill("-5");
      await page.getByRole("button", { name: "Save" }).click();
      await page.getByText("saved").waitFor();
      await page.getByRole("link", { name: "Fast mode" }).click();
      await page.getByLabel("Use Fast mode").check();

      const project = await servers.agent.call("/projects", {
        method: "POST",
        body: JSON.stringify({ name: "Budget", template: "react-xr-developer" }),
      });
      await page.goto(`${servers.server.origin}/projects/${project.id}`);
      const composer = page.getByPlaceholder("What should we build?");
      await composer.fill("Add a floor.");
      await composer.press("Enter");
      const deadline = Date.now() + 20_000;
      while (!servers.agent.runBodies.some((entry) => entry.path === "/runs") && Date.now() < deadline) {
        await page.waitForTimeout(100);
      }
      const { body } = servers.agent.runBodies.findLast((entry) => entry.path === "/runs");
      assert.deepEqual(body.budget, { maxTokens: 150000 });
      assert.equal(body.thinking, "medium");
      assert.deepEqual(body.systemOne, { mode: "assist", providers: [] });
      assert.equal("fast" in body, false);
      const settingsOrder = Object.keys(body).filter((key) =>
        ["provider", "plugins", "budget", "thinking", "systemOne", "fast", "spending"].includes(key),
      );
      assert.deepEqual(settingsOrder, ["budget", "thinking", "systemOne"]);
      await close();
    },
  );

  it("adds, reorders, tests and removes System One judges", { timeout }, async () => {
    const { page, close } = await openSettings("?section=system-one");
    await page.getByText("No model of your own.", { exact: false }).waitFor();
    const add = page.getByRole("button", { name: "Add provider" });
    assert.equal(await add.isDisabled(), true, "a Tarn judge needs a key");
    await page.getByLabel("API key").fill("bad");
    await add.click();
    await page.getByLabel("Kind").selectOption("openai-compatible");
    await page.getByLabel("Base URL").fill("http://judge.invalid/v1");
    await page.getByLabel("Model").fill("llama");
    await page.getByRole("button", { name: "Add provider" }).click();
    const rows = page.locator("section ol > li");
    await rows.nth(1).waitFor();
    assert.match(await rows.nth(0).textContent(), /^1\.Tarn \(Fieldwise\) tarn-latest/);

    await rows.nth(0).getByTitle("Try later").click();
    await page.waitForFunction(() =>
      document.querySelector("section ol > li")?.textContent?.includes("OpenAI-compatible"),
    );
    assert.equal(await rows.nth(0).getByTitle("Try earlier").isDisabled(), true);

    await rows.nth(0).getByRole("button", { name: "Test" }).click();
    await rows.nth(0).getByText("the provider did not answer — the rules answered instead").waitFor();
    await rows.nth(1).getByRole("button", { name: "Test" }).click();
    await rows.nth(1).getByText("tarn refused the key").waitFor();
    await screenshot(page, "settings-system-one");

    await rows.nth(1).getByTitle("Remove").click();
    await rows.nth(1).waitFor({ state: "detached" });
    const index = (await shellCalls(page)).filter(
      (call) => call.cmd === "secret_set" && call.args.name === "systemone.index",
    );
    assert.equal(JSON.parse(index.at(-1).args.value).length, 1);
    await close();
  });

  it("adopts a record of the command-line tool once and writes the app's back", { timeout }, async () => {
    await servers.agent.call("/setup", {
      method: "PUT",
      body: JSON.stringify({ engine: "codex", models: { codex: "m" }, by: "quill" }),
    });
    const app = await openApp(servers.server.origin, {
      shell: { sidecar: servers.agent.sidecar },
      path: "/",
      viewport,
    });
    try {
      await app.page.waitForFunction(() =>
        window.__fakeShell.calls.some(
          (call) => call.cmd === "secret_set" && call.args.name === "engine.codex.model",
        ),
      );
      const sets = (await shellCalls(app.page)).filter((call) => call.cmd === "secret_set");
      assert.deepEqual(
        sets.map((call) => [call.args.name, call.args.value]),
        [
          ["engine.active", "codex"],
          ["engine.codex.model", "m"],
        ],
      );
      const deadline = Date.now() + 10_000;
      let stored;
      do stored = await servers.agent.call("/setup");
      while (stored.by !== undefined && Date.now() < deadline);
      assert.deepEqual(stored, { engine: "codex", models: { codex: "m" } });
      assert.deepEqual(app.pageErrors.map(String), []);
    } finally {
      await app.close();
    }
  });
});
