// Cloud agents against the stand-in agent: the provider forms of the settings section, and a web
// project's cloud menu moving it to "Your own server" and back, pausing it, and restoring the copy
// of a project whose cloud is gone.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { eventually, openDesktopApp, screenshot, shellCalls, usePageAndAgent } from "../support/index.mjs";
import { control, viewport, withSection } from "./settingsPage.mjs";

const timeout = 180_000;
// At the stand-in's own pace a move takes a few seconds, long enough to see its steps.
const servers = usePageAndAgent({ speed: 1 });
const serverCredentials = JSON.stringify({ url: "https://agent.example.com:4747", token: "agent-token" });

async function newProject(name) {
  const { id } = await servers.agent.call("/projects", {
    method: "POST",
    body: JSON.stringify({ name, template: "react-xr-developer" }),
  });
  return id;
}

/** Opens a project's page with the given secrets and dialog answers. */
async function withProject(id, shell, body) {
  const app = await openDesktopApp(servers.server.origin, {
    shell: { sidecar: servers.agent.sidecar, ...shell },
    path: `/projects/${id}`,
    viewport,
  });
  try {
    await body(app.page, app.page.getByTitle("Where this project's agent runs"));
  } finally {
    await app.close();
  }
}

const dialogs = async (page) =>
  (await shellCalls(page)).filter((call) => call.cmd === "plugin:dialog|message").length;
const cloudOf = async (id) => (await servers.agent.call(`/projects/${id}`)).cloud;

describe("cloud agents", () => {
  it("the section refuses a blank E2B key and keeps a server's address and token", { timeout }, async () => {
    await withSection(servers, "cloud", {}, async ({ page, secret }) => {
      await page.getByRole("heading", { name: "Cloud Agents" }).waitFor();
      await page.getByText("Nothing to set up.", { exact: false }).waitFor();
      const [e2bSave, serverSave] = await page.getByRole("button", { name: "Save" }).all();
      await e2bSave.click();
      await page.getByText("E2B API key is needed.").waitFor();
      assert.equal(await secret("cloud.e2b"), null);
      await page.getByLabel("Agent address").fill("https://agent.example.com:4747");
      await page.getByLabel("Agent token").fill(" agent-token ");
      await serverSave.click();
      await page.getByText("set up", { exact: true }).waitFor();
      assert.equal(await secret("cloud.server"), serverCredentials);
      assert.equal(await page.getByLabel("Agent token").count(), 0);
      await screenshot(page, "cloud-section");
      await page.getByRole("button", { name: "Remove" }).click();
      await page.getByLabel("Agent token").waitFor();
      assert.equal(await secret("cloud.server"), null);
    });
  });

  it("signed out without credentials the menu offers no move and links to sign-in", { timeout }, async () => {
    const id = await newProject("Local only");
    await withProject(id, {}, async (page, button) => {
      await button.getByText("This computer").waitFor();
      await button.click();
      await page.getByText("Cloud Agents need a Quillmoor account.", { exact: false }).waitFor();
      await page.getByRole("link", { name: "Sign in" }).waitFor();
      assert.equal(await page.getByRole("button", { name: /^Move to / }).count(), 0);
    });
  });

  it("moves to your own server with its steps, pauses, wakes and moves back", { timeout }, async () => {
    const id = await newProject("Server move");
    await withProject(id, { secrets: { "cloud.server": serverCredentials } }, async (page, button) => {
      await button.click();
      await page.getByRole("button", { name: "Move to Your own server" }).click();
      await button
        .getByText(
          /^(Checking the credentials|Starting the cloud agent|Copying the project|Starting the preview)$/,
        )
        .waitFor();
      await screenshot(page, "cloud-moving");
      await button.getByText("Cloud · Your own server").waitFor();
      assert.equal((await cloudOf(id)).provider, "server");

      await button.click();
      await page.getByText("This project runs in Your own server.").waitFor();
      await page.getByRole("button", { name: "Pause now (stops the cost; files are kept)" }).click();
      await button.getByText("Cloud · Your own server · paused").waitFor();
      await button.click();
      await page.getByRole("button", { name: "Wake now" }).click();
      await button.getByText("Cloud · Your own server", { exact: true }).waitFor();

      await button.click();
      await page.getByRole("button", { name: "Move back to this computer" }).click();
      await button.getByText("This computer").waitFor();
      assert.equal((await cloudOf(id))?.provider, undefined);
    });
  });

  it("a gone cloud: restore declined calls nothing, accepted puts the copy back", { timeout }, async () => {
    const id = await newProject("Gone cloud");
    const secrets = { "cloud.server": serverCredentials };
    await withProject(id, { secrets }, async (page, button) => {
      await button.click();
      await page.getByRole("button", { name: "Move to Your own server" }).click();
      await button.getByText("Cloud · Your own server").waitFor();
    });
    await control(servers.agent, "/control/cloud", { projectId: id, state: "gone" });
    await withProject(id, { secrets, dialogAnswers: ["Cancel", "Ok"] }, async (page, button) => {
      await button.getByText("Cloud · Your own server · not found").waitFor();
      await button.click();
      await page.getByText(", but its sandbox no longer exists.", { exact: false }).waitFor();
      await screenshot(page, "cloud-gone");
      await page.getByRole("button", { name: "Restore the copy from before the move" }).click();
      await eventually(async () => (await dialogs(page)) === 1, "the restore question was asked");
      await page.getByRole("button", { name: "Restore the copy from before the move" }).waitFor();
      assert.equal((await cloudOf(id)).provider, "server");
      await page.getByRole("button", { name: "Restore the copy from before the move" }).click();
      await button.getByText("This computer").waitFor();
      assert.equal((await cloudOf(id))?.provider, undefined);
    });
  });
});
