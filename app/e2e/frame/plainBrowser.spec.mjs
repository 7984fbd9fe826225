// The page in a plain browser, without the desktop shell: the agent cannot be reached.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openApp, screenshot, startPageServer } from "../support/index.mjs";

const timeout = 60_000;

describe("the page in a plain browser", () => {
  let server;

  before(async () => {
    server = await startPageServer();
  });

  after(async () => {
    await server?.close();
  });

  it(
    "lifts the launch gate after the health retries and says the agent is unavailable",
    { timeout },
    async () => {
      const app = await openApp(server.origin);
      try {
        const { page } = app;
        assert.equal(await page.evaluate(() => "__QUILLMOOR__" in window), false);
        await page.getByText("Starting the agent…").waitFor();
        const started = Date.now();
        await page.getByText("Starting the agent…").waitFor({ state: "detached" });
        // 21 attempts 500 ms apart, each failing at once.
        assert.ok(Date.now() - started > 7_000, "the gate waited for the retries");
        await page.getByText("agent unavailable").waitFor();
        assert.ok(await page.getByRole("button", { name: "Create" }).isDisabled());
        assert.equal(await page.getByText("No projects yet.").count(), 0);
        await screenshot(page, "frame-plain-browser");
        assert.deepEqual(app.pageErrors, []);
      } finally {
        await app.close();
      }
    },
  );

  it("reaches the other screens from the header and comes back without the gate", { timeout }, async () => {
    const app = await openApp(server.origin, { path: "/index.html" });
    try {
      const { page } = app;
      await page.getByText("Starting the agent…").waitFor({ state: "detached" });
      assert.equal(new URL(page.url()).pathname, "/");
      await page.getByRole("link", { name: "Settings" }).first().click();
      await page.getByRole("heading", { name: "Settings" }).waitFor();
      assert.equal(new URL(page.url()).pathname, "/settings");
      await page.getByTitle("Projects").click();
      await page.getByRole("link", { name: "Community" }).click();
      await page.getByRole("heading", { name: "Community" }).waitFor();
      await page.getByTitle("Projects").click();
      await page.getByRole("heading", { name: "Projects" }).waitFor();
      assert.equal(await page.getByText("Starting the agent…").count(), 0);
      assert.deepEqual(app.pageErrors, []);
    } finally {
      await app.close();
    }
  });
});
