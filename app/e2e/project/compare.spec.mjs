// Comparing arms end to end: an arm the agent refuses (engine signed out), an arm that completes with
// its smoke image, Adopt (files on disk, the Files tab, a version), Open run, a [fail] arm framed red,
// Discard, and the arms still there after a reload.
import assert from "node:assert/strict";
import { stat } from "node:fs/promises";
import { join } from "node:path";
import { describe, it } from "node:test";
import { addFakeShell, launchBrowser, screenshot, usePageAndAgent } from "../support/index.mjs";
import { createProject } from "./projectRuns.mjs";

const timeout = 240_000;
const viewport = { width: 1440, height: 900 };
const servers = usePageAndAgent({ speed: 8 });

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Answers the approval the arm's run waits for, as the person would in the agent panel. */
async function approveArm(id, label) {
  for (let tries = 0; tries < 300; tries++) {
    const arm = (await servers.agent.call(`/projects/${id}/arms`)).find((each) => each.label === label);
    if (arm?.runId) {
      const run = await servers.agent.call(`/runs/${arm.runId}`);
      const asked = run.events.find((envelope) => envelope.event.type === "approval_required");
      if (asked) {
        await servers.agent.call(`/runs/${arm.runId}/approve`, {
          method: "POST",
          body: JSON.stringify({ toolCallId: asked.event.toolCallId, approved: true }),
        });
        return;
      }
    }
    await sleep(100);
  }
  throw new Error("the arm never asked for its approval");
}

async function compare(page, prompt) {
  const composer = page.getByPlaceholder("What should we build?");
  await composer.fill(prompt);
  await page.getByTitle("Compare: run this prompt in several arms (engines / accounts) side by side").click();
  await page.getByText("Prompt for the arms").waitFor();
}

describe("comparing arms", () => {
  it("refuses a signed-out engine, adopts a finished arm, frames a failed one red", { timeout }, async () => {
    const { id } = await createProject(servers.agent, "Arms");
    const browser = await launchBrowser({ viewport });
    await addFakeShell(browser.context, { sidecar: servers.agent.sidecar });
    const page = await browser.context.newPage();
    const pageErrors = [];
    page.on("pageerror", (error) => pageErrors.push(error));
    const card = (text) => page.locator("section[data-frame]", { hasText: text });
    try {
      await page.goto(`${servers.server.origin}/projects/${id}`);
      await page.getByText("Starting the agent…").waitFor({ state: "detached" });
      await compare(page, "add a lantern glow");
      await page.getByText("No arms yet.").waitFor();
      await page.getByLabel("engine: codex").check();
      assert.equal(
        await page.getByLabel("engine: claude-code").count(),
        0,
        "a failing engine is not offered",
      );
      await page.getByRole("button", { name: "Run arms" }).click();
      await page
        .getByText("launched 1 arm(s) — engine: codex: Codex CLI is not ready: install it and sign in first")
        .waitFor();

      const versionsBefore = (await servers.agent.call(`/projects/${id}/history`)).length;
      await approveArm(id, "current engine");
      const done = card("current engine");
      await done
        .getByText(/^completed · \$\d+\.\d{3} · checks ✓ · \d+ files changed$/)
        .waitFor({ timeout: 60_000 });
      assert.equal(await done.getAttribute("data-frame"), "passed");
      await done.locator("img").waitFor();
      assert.ok(await done.locator("img").evaluate((image) => image.complete && image.naturalWidth > 0));
      await done.getByText("+ src/scene.js").waitFor();
      await screenshot(page, "compare-finished");

      await done.getByRole("button", { name: "Adopt" }).click();
      await page.getByText(/^adopted \d+ file change\(s\)$/).waitFor();
      assert.ok(await stat(join(servers.agent.projectsDir, id, "src/scene.js")));
      assert.equal((await servers.agent.call(`/projects/${id}/history`)).length, versionsBefore + 1);
      await page.getByRole("list", { name: "Files" }).getByText("scene.js").first().waitFor();

      // A failing arm is framed red; discarding it removes it.
      await compare(page, "[fail] add effects");
      await page.getByLabel("engine: codex").uncheck();
      await page.getByRole("button", { name: "Run arms" }).click();
      await page.getByText("launched 1 arm(s)", { exact: true }).waitFor();
      const failed = page.locator('section[data-frame="failed"]');
      await failed.getByText(/^failed · /).waitFor({ timeout: 60_000 });
      await screenshot(page, "compare-failed-arm");
      await failed.getByRole("button", { name: "Discard" }).click();
      await failed.waitFor({ state: "detached" });

      await done.getByRole("button", { name: "Open run" }).click();
      await page
        .getByText(/^Done\. The scene now lives in/)
        .first()
        .waitFor();

      await page.reload();
      await page.getByText("Starting the agent…").waitFor({ state: "detached" });
      await compare(page, "look again");
      await card("current engine")
        .getByText(/^completed · /)
        .waitFor();
      assert.equal(await page.locator("section[data-frame]").count(), 1);
      await screenshot(page, "compare-after-reload");
    } catch (error) {
      await screenshot(page, "compare-failed");
      throw error;
    } finally {
      await browser.close();
    }
    assert.deepEqual(pageErrors.map(String), []);
  });
});
