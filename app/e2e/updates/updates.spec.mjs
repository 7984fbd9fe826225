// The update banner against the fake shell's updater: texts and labels through an attempt, the
// install cover and the restart, the unsaved-edits refusal and its retry, and no check at all in a
// plain browser.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openApp, screenshot, shellCalls, startPageServer, startStandinAgent } from "../support/index.mjs";

const timeout = 90_000;
const release = {
  version: "0.21.5",
  body: "Fixes.",
  contentLength: 2_000_000,
  chunks: [1_000_000, 1_000_000],
};
const cover = "Installing the update. Quillmoor will restart shortly.";
const unsavedRefusal = "Save your edits and wait for current work to finish before installing the update.";

describe("application updates", () => {
  let server;
  let agent;

  before(async () => {
    server = await startPageServer();
    agent = await startStandinAgent({ pageOrigin: server.origin, speed: 8 });
  });

  after(async () => {
    await agent?.close();
    await server?.close();
  });

  const banner = (page) => page.getByRole("region", { name: "Application update" });
  const calls = async (page, cmd) => (await shellCalls(page)).filter((call) => call.cmd === cmd);

  it("offers the update, shows the progress, covers the page and restarts", { timeout }, async () => {
    const app = await openApp(server.origin, {
      shell: { sidecar: agent.sidecar, update: { ...release, holdHalfway: true } },
    });
    try {
      const { page } = app;
      await banner(page).getByText("Quillmoor 0.21.5 is ready.").waitFor();
      // The launch gate covers the banner until it has gone.
      await page.getByText("Starting the agent…").waitFor({ state: "detached" });
      await screenshot(page, "updates-banner");
      await banner(page).getByRole("button", { name: "Update" }).click();
      const running = banner(page).getByRole("button", { name: "Updating… 50%" });
      await running.waitFor();
      assert.equal(await running.isDisabled(), true);
      await screenshot(page, "updates-progress");
      await page.evaluate(() => window.__fakeShell.finishDownload());
      await page.getByText(cover).waitFor();
      await page.waitForFunction(() =>
        window.__fakeShell.calls.some((call) => call.cmd === "plugin:process|restart"),
      );
      await screenshot(page, "updates-installing");
      assert.deepEqual(
        (await calls(page, "plugin:updater|install")).map((call) => call.args),
        [{ updateRid: 1, bytesRid: 2 }],
      );
      assert.equal((await calls(page, "plugin:updater|download"))[0].args.rid, 1);
      assert.deepEqual(app.pageErrors, []);
    } finally {
      await app.close();
    }
  });

  it("shows a failed install and tries again without a second download", { timeout }, async () => {
    const app = await openApp(server.origin, {
      shell: {
        sidecar: agent.sidecar,
        update: { ...release, installErrors: ["the update could not replace the old folder"] },
      },
    });
    try {
      const { page } = app;
      await banner(page).getByRole("button", { name: "Update" }).click();
      await banner(page)
        .getByText("The update did not install: the update could not replace the old folder")
        .waitFor();
      assert.equal(await page.getByText(cover).count(), 0);
      await screenshot(page, "updates-failed");
      await banner(page).getByRole("button", { name: "Try again" }).click();
      await page.getByText(cover).waitFor();
      assert.equal((await calls(page, "plugin:updater|download")).length, 1);
      assert.equal((await calls(page, "plugin:updater|install")).length, 2);
      assert.deepEqual(app.pageErrors, []);
    } finally {
      await app.close();
    }
  });

  it("refuses to install over unsaved edits, then installs once they are saved", { timeout }, async () => {
    const project = await agent.call("/projects", {
      method: "POST",
      body: JSON.stringify({ name: "Unsaved", template: "react-xr-developer" }),
    });
    const app = await openApp(server.origin, {
      path: `/projects/${project.id}`,
      viewport: { width: 1440, height: 900 },
      shell: { sidecar: agent.sidecar, update: release },
    });
    try {
      const { page } = app;
      const files = page.getByRole("list", { name: "Files" });
      await files.getByRole("button", { name: "src/main.js", exact: true }).click();
      await page.locator(".cm-line", { hasText: "scene.add(cube);" }).first().click();
      await page.keyboard.press("End");
      await page.keyboard.type(" // kept");
      await page.getByTestId("code-path").filter({ hasText: "(unsaved)" }).waitFor();

      await banner(page).getByRole("button", { name: "Update" }).click();
      await banner(page).getByText(`The update did not install: ${unsavedRefusal}`).waitFor();
      assert.equal(await page.getByText(cover).count(), 0);
      assert.equal((await calls(page, "plugin:updater|install")).length, 0);
      await screenshot(page, "updates-unsaved");

      await page.locator(".cm-content").click();
      await page.keyboard.press("Control+s");
      await page.getByTestId("code-path").filter({ hasText: "(unsaved)" }).waitFor({ state: "detached" });
      await banner(page).getByRole("button", { name: "Try again" }).click();
      await page.getByText(cover).waitFor();
      assert.equal((await calls(page, "plugin:updater|download")).length, 1);
      assert.equal((await calls(page, "plugin:updater|install")).length, 1);
      assert.deepEqual(app.pageErrors, []);
    } finally {
      await app.close();
    }
  });

  it("never checks in a plain browser", { timeout }, async () => {
    const app = await openApp(server.origin);
    try {
      const { page } = app;
      await page.getByText("Starting the agent…").waitFor({ state: "detached" });
      assert.equal(await banner(page).count(), 0);
      assert.equal(await page.evaluate(() => "__fakeShell" in window), false);
      assert.deepEqual(app.pageErrors, []);
    } finally {
      await app.close();
    }
  });
});
