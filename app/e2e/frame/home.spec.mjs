// The desktop start-up road: launch gate, project list, creation, deletion, an agent that is gone.
/* global getComputedStyle -- in the page */
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import {
  openApp,
  requestsSeen,
  screenshot,
  shellCalls,
  startPageServer,
  startStandinAgent,
} from "../support/index.mjs";

const timeout = 60_000;

/** Holds back the requests whose address matches `pattern` until `release` is called. */
async function holdRequests(context, pattern) {
  let requested;
  let release;
  const seen = new Promise((resolve) => (requested = resolve));
  const released = new Promise((resolve) => (release = resolve));
  await context.route(pattern, async (route) => {
    requested();
    await released;
    await route.continue();
  });
  return { seen, release };
}

/** Holds back the screen module whose file name starts with `name` until `release` is called. */
const holdScreenModule = (context, name) => holdRequests(context, new RegExp(`/assets/${name}-[^/]*\\.js$`));

describe("home screen in the desktop application", () => {
  let server;
  let agent;

  before(async () => {
    server = await startPageServer();
    agent = await startStandinAgent({ pageOrigin: server.origin });
    await agent.call("/projects", {
      method: "POST",
      body: JSON.stringify({ name: "Harbour walk", template: "react-xr-developer" }),
    });
    await agent.call("/projects", {
      method: "POST",
      body: JSON.stringify({ name: "Marble run", template: "xr-game-developer" }),
    });
  });

  after(async () => {
    await agent?.close();
    await server?.close();
  });

  it("shows the launch gate until the agent answers, then the agent's projects", { timeout }, async () => {
    // The shell announces the agent once the page has waited a while without one: the page's clock
    // is moved on rather than waited for.
    const app = await openApp(server.origin, {
      shell: { sidecar: null },
      prepare: (context) => context.clock.install(),
    });
    try {
      const { page } = app;
      await page.getByText("Starting the agent…").waitFor();
      // The gate may lift once its logo has revealed: the script's gate then shows its status line,
      // and a gate that lifts fades out with it.
      await page.waitForFunction(
        () => {
          if (document.getElementById("launch-gate")) return false;
          const status = [...document.querySelectorAll('[role="status"]')].find((node) =>
            node.textContent.includes("Starting the agent…"),
          );
          return status !== undefined && getComputedStyle(status).opacity === "1";
        },
        undefined,
        { timeout: 60_000 },
      );
      await page.clock.runFor(2500);
      assert.equal(await page.getByText("Starting the agent…").count(), 1);
      const gateOpacity = await page
        .getByRole("status")
        .filter({ hasText: "Starting the agent…" })
        .evaluate((status) => getComputedStyle(status.parentElement).opacity);
      assert.equal(gateOpacity, "1");
      assert.equal(await page.getByText("connecting to agent…").count(), 1);
      await screenshot(page, "frame-launch-gate");
      await page.evaluate((info) => window.__fakeShell.announce(info), agent.sidecar);
      await page.getByText("Starting the agent…").waitFor({ state: "detached" });
      await page.getByRole("link", { name: "Harbour walk" }).waitFor();
      await page.getByRole("link", { name: "Marble run" }).waitFor();
      await page.getByText("0.21.4", { exact: true }).waitFor();
      assert.match(
        await page.getByRole("list", { name: "Projects" }).innerText(),
        /react-xr-developer · harbour-walk · deps/,
      );
      await screenshot(page, "frame-home");
      const calls = await shellCalls(page);
      assert.deepEqual(calls[0], { cmd: "sidecar_info", args: {} });
      assert.ok(calls.some((call) => call.cmd === "set_unsaved_changes" && call.args.dirty === false));
      assert.deepEqual(app.pageErrors, []);
    } finally {
      await app.close();
    }
  });

  /**
   * Opens the page with the named screen module held back, and with it the agent's health answer
   * when `health` is set; `clock` installs Playwright's clock in the page. What is held and the page
   * go however it ends.
   */
  async function withHeldScreen(name, body, { health = false, clock = false } = {}) {
    let held;
    let heldHealth;
    const app = await openApp(server.origin, {
      shell: { sidecar: agent.sidecar },
      prepare: async (context) => {
        held = await holdScreenModule(context, name);
        if (health) heldHealth = await holdRequests(context, /\/health$/);
        if (clock) await context.clock.install();
      },
    });
    try {
      await body(app.page, held, heldHealth);
      assert.deepEqual(app.pageErrors, []);
    } finally {
      held?.release();
      heldHealth?.release();
      await app.close();
    }
  }

  it("draws the launch gate while the home screen's module is still loading", { timeout }, async () => {
    // The gate leaves once the logo has revealed and the agent has answered: the answer is held
    // until the gate has been seen, however long the machine takes to get there.
    await withHeldScreen(
      "HomeScreen",
      async (page, home, health) => {
        await home.seen;
        await page.getByText("Starting the agent…").waitFor();
        health.release();
        home.release();
        await page.getByText("Starting the agent…").waitFor({ state: "detached" });
        await page.getByRole("link", { name: "Harbour walk" }).waitFor();
      },
      { health: true },
    );
  });

  it(
    "fetches the settings screen's module once the list shows, before Settings is chosen",
    { timeout },
    async () => {
      await withHeldScreen("screen", async (page, settings) => {
        await page.getByRole("link", { name: "Harbour walk" }).waitFor();
        let timer;
        const waited = new Promise((resolve) => (timer = setTimeout(() => resolve("not fetched"), 15_000)));
        assert.equal(await Promise.race([settings.seen.then(() => "fetched"), waited]), "fetched");
        clearTimeout(timer);
        // Held, the fetch leaves the home screen as it was.
        assert.ok(await page.getByRole("link", { name: "Harbour walk" }).isVisible());
        settings.release();
        await page.getByRole("banner").getByRole("link", { name: "Settings" }).click();
        await page.getByRole("heading", { name: "Settings", level: 1 }).waitFor();
      });
    },
  );

  it("keeps the current screen while the next screen's module loads", { timeout }, async () => {
    await withHeldScreen(
      "CommunityScreen",
      async (page, community) => {
        await page.getByText("Starting the agent…").waitFor({ state: "detached" });
        await page.getByRole("link", { name: "Community", exact: true }).click();
        await community.seen;
        // Past the router's wait before it would show a pending screen, on the page's clock.
        await page.clock.runFor(1500);
        assert.ok(await page.getByRole("link", { name: "Harbour walk" }).isVisible());
        community.release();
        await page.getByRole("heading", { name: "Community" }).waitFor();
      },
      { clock: true },
    );
  });

  it("creates a project with a blank name as Untitled and opens it", { timeout }, async () => {
    const app = await openApp(server.origin, { shell: { sidecar: agent.sidecar } });
    try {
      const { page } = app;
      const create = page.getByRole("button", { name: "Create" });
      await page.getByText("Starting the agent…").waitFor({ state: "detached" });
      await page.getByPlaceholder("My XR scene").fill("   ");
      await create.click();
      await page.waitForURL(/\/projects\/[a-z0-9-]+$/);
      await create.waitFor({ state: "detached" });
      const id = new URL(page.url()).pathname.split("/").pop();
      const project = await agent.call(`/projects/${id}`);
      assert.equal(project.name, "Untitled");
      assert.equal(project.template, "react-xr-developer");
      await screenshot(page, "frame-project-opened");
    } finally {
      await app.close();
    }
  });

  it("asks before deleting: Cancel keeps the project, OK deletes it", { timeout }, async () => {
    const app = await openApp(server.origin, {
      shell: { sidecar: agent.sidecar, dialogAnswers: ["Cancel", "Ok"] },
    });
    try {
      const { page } = app;
      const row = page.getByRole("listitem").filter({ hasText: "Marble run" });
      await row.waitFor();
      const deletions = [];
      page.on("request", (request) => request.method() === "DELETE" && deletions.push(request.url()));
      await row.getByRole("button", { name: "Delete" }).click();
      // The fake shell answers the question as it records it; a deletion the answer let through
      // would have been asked of the agent before the page's next request.
      await page.waitForFunction(
        () => window.__fakeShell.calls.some((call) => call.cmd === "plugin:dialog|message"),
        undefined,
        { timeout: 60_000 },
      );
      await requestsSeen(page);
      assert.deepEqual(deletions, []);
      const asked = (await shellCalls(page)).filter((call) => call.cmd === "plugin:dialog|message");
      assert.deepEqual(asked, [
        {
          cmd: "plugin:dialog|message",
          args: { message: 'Delete "Marble run"?', title: "Quillmoor", kind: "warning", buttons: "OkCancel" },
        },
      ]);
      assert.equal(await row.count(), 1);
      assert.ok((await agent.call("/projects")).some((project) => project.name === "Marble run"));

      await row.getByRole("button", { name: "Delete" }).click();
      await row.waitFor({ state: "detached" });
      assert.ok(!(await agent.call("/projects")).some((project) => project.name === "Marble run"));
    } finally {
      await app.close();
    }
  });

  it("says the agent is unavailable when it has stopped", { timeout }, async () => {
    const gone = await startStandinAgent({ pageOrigin: server.origin });
    await gone.close();
    const app = await openApp(server.origin, { shell: { sidecar: gone.sidecar } });
    try {
      const { page } = app;
      await page.getByText("Starting the agent…").waitFor({ state: "detached" });
      await page.getByText("agent unavailable").waitFor();
      assert.ok(await page.getByRole("button", { name: "Create" }).isDisabled());
      assert.equal(await page.getByText("No projects yet.").count(), 0);
      await screenshot(page, "frame-agent-unavailable");
    } finally {
      await app.close();
    }
  });
});
