// The project's history end to end: versions made by runs, restoring one (files on disk and in the
// editor, the preview reloaded), restoring what already matches, and no restore while a run works.
/* global MutationObserver */
import assert from "node:assert/strict";
import { readFile, stat } from "node:fs/promises";
import { join } from "node:path";
import { describe, it } from "node:test";
import { addFakeShell, launchBrowser, screenshot, usePageAndAgent } from "../support/index.mjs";
import { createProject, runPrompt } from "./projectRuns.mjs";

const timeout = 180_000;
const viewport = { width: 1440, height: 900 };

const servers = usePageAndAgent({ speed: 8 });

/** Counts every preview frame the page creates: a reloaded preview is a new frame. */
function countFrames() {
  window.__frames = 0;
  new MutationObserver((records) => {
    for (const record of records)
      for (const node of record.addedNodes)
        if (
          node.nodeType === 1 &&
          (node.matches('iframe[title="preview"]') || node.querySelector?.('iframe[title="preview"]'))
        )
          window.__frames++;
  }).observe(document, { childList: true, subtree: true });
}

const onDisk = (id, path) => readFile(join(servers.agent.projectsDir, id, path), "utf8");
const exists = (id, path) =>
  stat(join(servers.agent.projectsDir, id, path)).then(
    () => true,
    () => false,
  );

describe("the history menu", () => {
  it(
    "restores an earlier version after two runs, finds a matching one unchanged, and waits for a run",
    { timeout },
    async () => {
      const { id } = await createProject(servers.agent, "History");
      const browser = await launchBrowser({ viewport });
      await addFakeShell(browser.context, { sidecar: servers.agent.sidecar });
      await browser.context.addInitScript(countFrames);
      const page = await browser.context.newPage();
      const pageErrors = [];
      page.on("pageerror", (error) => pageErrors.push(error));
      try {
        await page.goto(`${servers.server.origin}/projects/${id}`);
        await page.getByText("Starting the agent…").waitFor({ state: "detached" });
        await page.getByRole("group", { name: "View" }).getByRole("button", { name: " Split" }).click();
        await page.locator('iframe[title="preview"]').waitFor();

        await runPrompt(page, servers.agent, id, "[scene] add a lantern");
        const withLantern = await onDisk(id, "App.jsx");
        await runPrompt(page, servers.agent, id, "[take] make a take");
        assert.ok(await exists(id, "film.motion.json"));

        const menu = page.getByRole("button", { name: "History", exact: true });
        await menu.click();
        const panel = page.locator("li", { hasText: "add a lantern" }).first();
        await panel.waitFor();
        await panel.getByRole("button", { expanded: false }).first().click();
        await panel.getByText("App.jsx").waitFor();
        await panel.getByRole("button", { name: "Restore this version" }).click();
        await panel
          .getByText("Put every file back to this version? Later versions stay in the history.")
          .waitFor();
        await screenshot(page, "history-confirm");
        const framesBefore = await page.evaluate(() => window.__frames);
        await panel.getByRole("button", { name: "Restore", exact: true }).click();
        await page.getByText(/^Restored to [0-9a-f]{7}; recorded as a new version\.$/).waitFor();

        assert.equal(await exists(id, "film.motion.json"), false, "the later run's take is gone");
        assert.equal(await onDisk(id, "App.jsx"), withLantern);
        await page.waitForFunction((count) => window.__frames > count, framesBefore);
        await page.keyboard.press("Escape");
        await page
          .getByRole("list", { name: "Files" })
          .getByRole("button", { name: "App.jsx", exact: true })
          .click();
        await page.locator('[data-testid="code-text"] .cm-content', { hasText: "lantern" }).waitFor();
        assert.equal(
          await page
            .getByRole("list", { name: "Files" })
            .getByRole("button", { name: "film.motion.json" })
            .count(),
          0,
        );

        // The same version again: the project already matches it, so the preview stays.
        await menu.click();
        const again = page.locator("li", { hasText: "add a lantern" }).last();
        await again.getByRole("button", { expanded: false }).first().click();
        await again.getByRole("button", { name: "Restore this version" }).click();
        const framesNow = await page.evaluate(() => window.__frames);
        await again.getByRole("button", { name: "Restore", exact: true }).click();
        // The answer that shows this line is the one that would reload the preview, in the same step.
        await page.getByText("The project already matched that version.").waitFor();
        assert.equal(await page.evaluate(() => window.__frames), framesNow, "the preview was not reloaded");
        await page.keyboard.press("Escape");

        // While a run works, nothing can be restored.
        const composer = page.getByPlaceholder("What should we build?");
        await composer.fill("[slow] think it over");
        await composer.press("Enter");
        await page
          .getByText(/Still working/)
          .first()
          .waitFor();
        await menu.click();
        const during = page.locator("li", { hasText: "add a lantern" }).last();
        await during.getByRole("button", { expanded: false }).first().click();
        const restore = during.getByRole("button", { name: "Restore this version" });
        await restore.waitFor();
        assert.equal(await restore.isDisabled(), true);
        assert.equal(await restore.getAttribute("title"), "Wait for the run to finish");
        await screenshot(page, "history-during-run");
        const running = (await servers.agent.call(`/runs?projectId=${id}`)).find(
          (run) => run.state === "running",
        );
        await servers.agent.call(`/runs/${running.id}/cancel`, { method: "POST", body: "{}" });
      } catch (error) {
        await screenshot(page, "history-failed");
        throw error;
      } finally {
        await browser.close();
      }
      assert.deepEqual(pageErrors.map(String), []);
    },
  );
});
