// The GitHub menu end to end against the code host: the device sign-in approved on its page in a
// second tab, "Link and push", a clone holding every version and one more after a run; a revoked
// token, a refused push, a denied sign-in, closing the panel stopping the polls, Disconnect.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, it } from "node:test";
import { promisify } from "node:util";
import { startCodeHost } from "../../../standins/index.mjs";
import { addFakeShell, launchBrowser, screenshot, shellCalls, usePageAndAgent } from "../support/index.mjs";
import { pageTaskDone } from "../support/pageWaits.mjs";
import { createProject, runPrompt } from "./projectRuns.mjs";

const timeout = 240_000;
const viewport = { width: 1440, height: 900 };
const git = promisify(execFile);

// Started with the module, so that the agent is given its address when the file's hooks run.
const host = await startCodeHost();
after(() => host.close());
const servers = usePageAndAgent({ speed: 8, codehostUrl: host.url });

/** The commits of the repository on the code host, newest first, as a fresh clone holds them. */
async function clonedVersions(owner, repo) {
  const dir = await mkdtemp(join(tmpdir(), "github-clone-"));
  try {
    await git("git", ["clone", "-q", host.repoDir(owner, repo), join(dir, "c")]);
    return (await git("git", ["-C", join(dir, "c"), "log", "--format=%H"])).stdout.trim().split("\n");
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

const localVersions = async (id) =>
  (await servers.agent.call(`/projects/${id}/history`)).map((version) => version.sha);

/** Presses Connect GitHub and answers the device page that the shell was asked to open. */
async function signIn(page, context, action) {
  const opened = (await shellCalls(page)).filter((call) => call.cmd === "plugin:opener|open_url").length;
  await page.getByRole("button", { name: "Connect GitHub", exact: true }).click();
  await page.getByText("Enter this code on the GitHub page that just opened:").waitFor();
  const code = (await page.locator(".select-all").textContent()).trim();
  const calls = (await shellCalls(page)).filter((call) => call.cmd === "plugin:opener|open_url");
  assert.equal(calls.length, opened + 1, "the device page was opened once");
  const device = await context.newPage();
  await device.goto(calls.at(-1).args.url);
  await device.getByLabel("Code").fill(code);
  await device.getByRole("button", { name: action === "deny" ? "Deny" : "Approve" }).click();
  await device
    .getByRole("heading", { name: action === "deny" ? "Sign-in denied" : "Device approved" })
    .waitFor();
  await screenshot(device, `github-device-${action ?? "approve"}`);
  await device.close();
}

describe("the GitHub menu", () => {
  it("connects, links and pushes every version, then handles refusals", { timeout }, async () => {
    const { id } = await createProject(servers.agent, "Pushed App");
    const browser = await launchBrowser({ viewport });
    await addFakeShell(browser.context, { sidecar: servers.agent.sidecar });
    const page = await browser.context.newPage();
    const pageErrors = [];
    page.on("pageerror", (error) => pageErrors.push(error));
    const menu = page.getByRole("button", { name: /^\s*(GitHub|pushed-app)$/ });
    try {
      await page.goto(`${servers.server.origin}/projects/${id}`);
      await page.getByText("Starting the agent…").waitFor({ state: "detached" });
      await menu.click();
      await page.getByText(/^Every run of a project is a version\./).waitFor();
      await signIn(page, browser.context);

      const repoBox = page.getByLabel("Repository on quillmoor-dev's GitHub (made if it does not exist)");
      await repoBox.waitFor();
      assert.equal(await repoBox.inputValue(), "pushed-app");
      await page.getByText("GitHub · quillmoor-dev").waitFor();
      await page.getByRole("button", { name: "Link and push" }).click();
      await page.getByText("Pushed just now.").waitFor();
      await page.getByText(" (private) after every run.", { exact: false }).waitFor();
      await screenshot(page, "github-linked");
      assert.deepEqual(await clonedVersions("quillmoor-dev", "pushed-app"), await localVersions(id));

      await page.keyboard.press("Escape");
      await runPrompt(page, servers.agent, id, "[scene] add a lantern");
      const afterRun = await localVersions(id);
      assert.equal(afterRun.length, 2);
      assert.deepEqual(await clonedVersions("quillmoor-dev", "pushed-app"), afterRun);

      // A token revoked on GitHub: the push says so and the link keeps the problem.
      host.revokeTokens();
      await menu.click();
      await page.getByRole("button", { name: "Push now" }).click();
      await page.getByText("GitHub refused the token: sign in to GitHub again.").first().waitFor();
      await screenshot(page, "github-revoked");
      await page.getByRole("button", { name: "Disconnect GitHub" }).click();

      // Signed in again, but the code host refuses pushes.
      await signIn(page, browser.context);
      await page.getByRole("button", { name: "Push now" }).waitFor();
      host.settings.rejectPushes = true;
      await page.getByRole("button", { name: "Push now" }).click();
      await page
        .getByText(/^GitHub refused the push: .*403/)
        .first()
        .waitFor();
      host.settings.rejectPushes = false;
      await screenshot(page, "github-push-refused");
      await page.getByRole("button", { name: "Push now" }).click();
      await page.getByText("Pushed just now.").waitFor();

      // A denied sign-in shows its reason and offers Connect again.
      await page.getByRole("button", { name: "Disconnect GitHub" }).click();
      await signIn(page, browser.context, "deny");
      await page.getByText("The sign-in was denied on GitHub.").waitFor();
      await page.getByRole("button", { name: "Connect GitHub", exact: true }).waitFor();
      await screenshot(page, "github-denied");

      // Closing the panel during a sign-in stops the polls. The page polls every 5 s of its own
      // clock, which is moved past that rather than waited for.
      await page.clock.install();
      const pagePolls = [];
      page.on("request", (request) => {
        if (/\/github\/signin\/[^/]+$/.test(new URL(request.url()).pathname)) pagePolls.push(request);
      });
      await page.getByRole("button", { name: "Connect GitHub", exact: true }).click();
      const codeLine = page.getByText("Enter this code on the GitHub page that just opened:");
      await codeLine.waitFor();
      await page.keyboard.press("Escape");
      await codeLine.waitFor({ state: "detached" });
      // The polls sent while the panel was open have reached the code host.
      await Promise.all(pagePolls.map((request) => request.response()));
      const polls = () =>
        host.requests.filter((request) => request.path === "/login/oauth/access_token").length;
      const pollsAtClose = polls();
      const pagePollsAtClose = pagePolls.length;
      await page.clock.runFor(6500);
      // A poll still due would have been sent by now.
      await pageTaskDone(page);
      assert.equal(pagePolls.length, pagePollsAtClose, "the page asked for no poll after the panel closed");
      assert.equal(polls(), pollsAtClose, "no poll after the panel closed");
      await menu.click();
      await page.getByRole("button", { name: "Connect GitHub", exact: true }).waitFor();
    } catch (error) {
      await screenshot(page, "github-failed");
      throw error;
    } finally {
      await browser.close();
    }
    assert.deepEqual(pageErrors.map(String), []);
  });
});
