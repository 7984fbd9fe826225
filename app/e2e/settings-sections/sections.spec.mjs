// The settings sections of the agent's own settings end to end: usage and its files, the quill
// command and access tokens, the scene-check browser download, the projects folder, telemetry and
// updates. The built page, the fake shell and the stand-in agent.
import assert from "node:assert/strict";
import { mkdtemp, readFile, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { parse } from "csv-parse/sync";
import { openDesktopApp, screenshot, shellCalls, usePageAndAgent } from "../support/index.mjs";

const timeout = 120_000;
const viewport = { width: 1280, height: 900 };

const servers = usePageAndAgent();
let scratch;

before(async () => {
  scratch = await mkdtemp(join(tmpdir(), "settings-sections-e2e-"));
});

after(async () => {
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

function openSettings(section, shell = {}) {
  return openDesktopApp(servers.server.origin, {
    shell: { sidecar: servers.agent.sidecar, ...shell },
    path: `/settings?section=${section}`,
    viewport,
  });
}

async function finishedRun(projectId, provider) {
  const { runId } = await servers.agent.call("/runs", {
    method: "POST",
    body: JSON.stringify({ prompt: "x [fail]", projectId, engine: "pi", provider }),
  });
  for (let i = 0; i < 200; i++) {
    if ((await servers.agent.call(`/runs/${runId}`)).state === "failed") return runId;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error("the run did not end");
}

async function savedText(page, click) {
  const [download] = await Promise.all([page.waitForEvent("download"), click()]);
  return readFile(await download.path(), "utf8");
}

describe("settings sections", () => {
  it("usage shows runs and crypto entries and saves both files", { timeout }, async () => {
    const project = await servers.agent.call("/projects", {
      method: "POST",
      body: JSON.stringify({ name: 'Ledger, "one"', template: "react-xr-developer" }),
    });
    await finishedRun(project.id, { provider: "routstr", modelId: "" });
    await finishedRun(project.id, { provider: "venice-wallet", modelId: "kimi-k2-7-code" });
    await servers.agent.call("/control/crypto-top-up", {
      method: "POST",
      body: JSON.stringify({ asset: "USDC", amount: "20", usd: 20 }),
    });
    const { page, close } = await openSettings("usage");
    await page.getByRole("button", { name: "Save every run as CSV" }).waitFor();
    await page.getByText("Balance filled").waitFor();
    await page.getByText(/sats$/).first().waitFor();
    await screenshot(page, "settings-usage");

    const runs = parse(
      await savedText(page, () => page.getByRole("button", { name: "Save every run as CSV" }).click()),
    );
    assert.equal(runs[0][0], "when");
    assert.equal(runs.length, 3);
    assert.match(runs[1][0], /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.equal(runs[1][1], 'Ledger, "one"');
    const crypto = parse(
      await savedText(page, () => page.getByRole("button", { name: "Save as CSV" }).click()),
    );
    assert.deepEqual(
      crypto.slice(1).map((row) => [row[1], row[4]]),
      [
        ["inference", "BTC"],
        ["inference", "USDC"],
        ["top-up", "USDC"],
      ],
    );
    await close();
  });

  it(
    "installs quill, shows a token once, lists it without it, revokes it; a read token cannot start runs",
    { timeout },
    async () => {
      const { page, close } = await openSettings("plugins");
      await page.getByRole("button", { name: "Install the quill command", exact: true }).click();
      await page.getByRole("button", { name: "Install the quill command again" }).waitFor();
      const installed = await page.getByText(/^Installed at/).textContent();
      assert.match(installed, /\.local\/bin\/quill$/);

      await page.getByPlaceholder("What it is for").fill("reader");
      await page.getByLabel("Scope").selectOption("read");
      await page.getByRole("button", { name: "Create token" }).click();
      const shown = page.locator("code.select-all");
      await shown.waitFor();
      const token = await shown.textContent();
      await page.getByText("read ·").waitFor();
      assert.ok(!(await page.locator("li", { hasText: "reader" }).textContent()).includes(token));

      const project = await servers.agent.call("/projects", {
        method: "POST",
        body: JSON.stringify({ name: "Scoped", template: "react-xr-developer" }),
      });
      const asToken = (method, path, body) =>
        fetch(`${servers.agent.url}${path}`, {
          method,
          headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
          body: body && JSON.stringify(body),
        }).then((response) => response.status);
      assert.equal(await asToken("GET", "/projects"), 200);
      assert.equal(await asToken("POST", "/runs", { prompt: "x", projectId: project.id, engine: "pi" }), 403);

      await page.locator("li", { hasText: "reader" }).getByRole("button", { name: "Remove" }).click();
      await page.getByText("No access tokens.").waitFor();
      assert.equal(await asToken("GET", "/projects"), 401);
      await close();
    },
  );

  it(
    "follows a browser download on the home screen and in the section, then its failure",
    { timeout },
    async () => {
      await servers.agent.call("/control/components", {
        method: "POST",
        body: JSON.stringify({ hideFoundBrowser: true, downloadFails: true, downloadMs: 600_000 }),
      });
      const { page, close } = await openSettings("components");
      await page.getByText("No browser yet").waitFor();
      await page.getByRole("button", { name: "Download" }).click();
      await page.getByText(/^Downloading a browser from Google\. \d+% of 150 MB$/).waitFor();
      await page.goto(`${servers.server.origin}/`);
      await page.getByText(/^Getting the browser that checks your scenes\./).waitFor();
      await page.getByText(/could not be downloaded \(the download was cut off\)/).waitFor();
      await page.goto(`${servers.server.origin}/settings?section=components`);
      await page.getByRole("button", { name: "Try again" }).waitFor();

      await page.getByText("Advanced: use your own Node.js or browser").click();
      await page.getByLabel("A Chromium-based browser I choose").click();
      await page.getByPlaceholder("Full path to the browser program").fill(join(scratch, "no-browser-here"));
      await page.getByRole("button", { name: "Use" }).click();
      await page.getByText("Not found there").waitFor();
      await close();
    },
  );

  it("moves the projects to a folder from the picker and restarts", { timeout }, async () => {
    await servers.agent.call("/projects", {
      method: "POST",
      body: JSON.stringify({ name: "Mover", template: "react-xr-developer" }),
    });
    const target = join(scratch, "moved-projects");
    const { page, close } = await openSettings("projects", { openAnswers: [target] });
    await page.getByRole("button", { name: "Choose another folder…" }).click();
    await page.getByText("New folder:").waitFor();
    await page.getByRole("button", { name: "Save and restart" }).click();
    for (
      let i = 0;
      i < 100 && !(await shellCalls(page)).some((call) => call.cmd === "plugin:process|restart");
      i++
    )
      await page.waitForTimeout(100);
    const calls = await shellCalls(page);
    const picker = calls.find((call) => call.cmd === "plugin:dialog|open");
    assert.equal(picker.args.options.title, "Choose the projects folder");
    assert.ok(calls.some((call) => call.cmd === "plugin:process|restart"));
    assert.ok((await readdir(target)).includes(".quillmoor-agent"));
    await close();
  });

  it("turns telemetry off at the agent and drops the sign-in hint", { timeout }, async () => {
    const { page, close } = await openSettings("telemetry");
    await page.getByText("(sign in to send)").waitFor();
    await page.getByLabel("Send run summaries, error reports and usage of the app").uncheck();
    for (let i = 0; i < 50 && servers.agent.telemetryOn(); i++) await page.waitForTimeout(100);
    assert.equal(servers.agent.telemetryOn(), false);
    assert.equal(await page.getByText("(sign in to send)").count(), 0);
    await close();
  });

  it(
    "says the version is the latest only once a check found nothing, and offers a found update",
    { timeout },
    async () => {
      const latest = await openSettings("updates", { appVersion: "0.21.4" });
      await latest.page.getByText("Quillmoor 0.21.4.").waitFor();
      await latest.page.getByRole("button", { name: "Check for updates" }).click();
      await latest.page.getByText("You are on the latest version.").waitFor();
      await latest.close();

      const found = await openSettings("updates", { update: { version: "0.22.0", body: "Faster.\nSafer." } });
      await found.page.getByRole("button", { name: "Update to 0.22.0" }).waitFor();
      assert.equal(await found.page.getByText("You are on the latest version.").count(), 0);
      await found.page.getByText(/Faster\.\s*Safer\./).waitFor();
      await found.close();
    },
  );
});
