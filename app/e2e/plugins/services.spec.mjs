// Connected services end to end: the settings section signed out and in, connecting through the
// service's page, an unhealthy account, disconnecting, and the project's app picker feeding runs.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openApp, screenshot, shellCalls, usePageAndAgent, startStandinHosted } from "../support/index.mjs";

const timeout = 120_000;
const viewport = { width: 1280, height: 900 };

const servers = usePageAndAgent({}, { hostedPage: true });
let hosted;
const mail = [];
const failures = {};

before(async () => {
  hosted = await startStandinHosted({ log: (line) => mail.push(line), failures });
});
after(async () => {
  await hosted?.close();
});

/** A session of the stand-in, as the sign-in client writes it into the vault. */
async function storedSession(email) {
  const auth = (path, body) =>
    fetch(`${hosted.url}/auth/v1${path}`, {
      method: "POST",
      headers: { apikey: hosted.publishableKey, "content-type": "application/json" },
      body: JSON.stringify(body),
    });
  await auth("/otp", { email });
  const code = /code (\d{6})/.exec(mail.filter((line) => line.includes(email)).at(-1))[1];
  return (await auth("/verify", { email, token: code, type: "email" })).json();
}

async function open(path, secrets = {}) {
  const app = await openApp(servers.server.origin, {
    hostedOrigin: hosted.url,
    shell: { sidecar: servers.agent.sidecar, secrets },
    path,
    viewport,
  });
  await app.page.getByText("Starting the agent…").waitFor({ state: "detached" });
  return app;
}

/** The window gets the focus back: the account list is read again. */
const comeBack = (page) =>
  page.evaluate(() => document.dispatchEvent(new window.Event("visibilitychange", { bubbles: true })));

/** Visits the address the page last handed the opener, as the browser would. */
async function finishInBrowser(page) {
  const opened = (await shellCalls(page)).filter((call) => call.cmd === "plugin:opener|open_url").at(-1);
  assert.equal((await fetch(opened.args.url)).status, 200);
}

describe("connected services", () => {
  it("asks to sign in first while signed out", { timeout }, async () => {
    const app = await open("/settings?section=services");
    await app.page.getByText("Sign in to your Quillmoor account first.").waitFor();
    assert.equal(await app.page.getByLabel("Find a service").count(), 0);
    await app.close();
    assert.deepEqual(app.pageErrors.map(String), []);
  });

  it(
    "connects, reconnects and disconnects; the picker hands the chosen app to runs",
    { timeout },
    async () => {
      const session = JSON.stringify(await storedSession("services@quillmoor.example"));
      const app = await open("/settings?section=services", { "supabase.session": session });
      const { page } = app;
      await page.getByText("Nothing connected yet. Choose a service below.").waitFor();
      await page.getByText("Google Sheets").waitFor();

      await page.getByLabel("Find a service").fill("  slack  ");
      await page.getByRole("button", { name: "Search" }).click();
      await page.getByText("Google Sheets").waitFor({ state: "detached" });
      const tile = page.locator("li", { hasText: "Slack" });
      await tile.getByRole("button", { name: "Connect", exact: true }).click();
      await page.getByText("Finish in the browser window that just opened.", { exact: false }).waitFor();
      await finishInBrowser(page);
      await comeBack(page);
      await page.getByText("workspace 1").waitFor();
      await tile.getByRole("button", { name: "Add another" }).waitFor();
      await screenshot(page, "services-connected");

      failures.unhealthyApps = ["slack"];
      await comeBack(page);
      await page.getByText("needs connecting again", { exact: false }).waitFor();
      const calls = (await shellCalls(page)).length;
      await page
        .locator("li", { hasText: "needs connecting again" })
        .getByRole("button", { name: "Connect", exact: true })
        .click();
      await page.waitForFunction((count) => window.__fakeShell.calls.length > count, calls);
      await finishInBrowser(page);

      const project = await servers.agent.call("/projects", {
        method: "POST",
        body: JSON.stringify({ name: "Services", template: "react-xr-developer" }),
      });
      await page.goto(`${servers.server.origin}/projects/${project.id}`);
      await page.getByRole("button", { name: "Connect apps" }).click();
      const slack = page.getByRole("menuitemcheckbox", { name: "Slack", exact: false });
      // Both accounts need connecting again: the app cannot be chosen.
      assert.equal(await slack.isDisabled(), true);
      failures.unhealthyApps = [];
      await comeBack(page);
      await page.waitForFunction(() => !document.querySelector('[role="menuitemcheckbox"][disabled]'));
      await slack.click();
      await page.getByRole("button", { name: "Remove Slack from this project" }).waitFor();
      await page.keyboard.press("Escape");
      await screenshot(page, "services-picker");

      const before = servers.agent.runBodies.length;
      const composer = page.getByPlaceholder("What should we build?");
      await composer.fill("Post the build to Slack.");
      await composer.press("Enter");
      const deadline = Date.now() + 20_000;
      while (servers.agent.runBodies.length === before && Date.now() < deadline)
        await page.waitForTimeout(100);
      assert.deepEqual(servers.agent.runBodies.at(-1).body.services, ["slack"]);

      await page.getByRole("button", { name: "Remove Slack from this project" }).click();
      const key = await page.evaluate(
        (id) => window.localStorage.getItem(`quillmoor.services.${id}`),
        project.id,
      );
      assert.equal(key, null);

      await page.goto(`${servers.server.origin}/settings?section=services`);
      // Both Slack accounts, one at a time: each disconnection reads the list again.
      const disconnect = page.getByRole("button", { name: "Disconnect Slack" });
      await disconnect.first().waitFor();
      for (let left = 2; left > 0; left--) {
        await page.waitForFunction(
          (count) => document.querySelectorAll('[aria-label="Disconnect Slack"]').length === count,
          left,
        );
        await disconnect.first().click();
      }
      await page.getByText("Nothing connected yet. Choose a service below.").waitFor();
      await app.close();
      assert.deepEqual(app.pageErrors.map(String), []);
    },
  );
});
