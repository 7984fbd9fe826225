// The worlds menu end to end: no button without worlds, the button after a [world] run, adding a
// splat of one's own through the file dialog, "Use it" asking the agent, and removing the splat.
import assert from "node:assert/strict";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Buffer } from "node:buffer";
import { after, before, describe, it } from "node:test";
import { addFakeShell, launchBrowser, screenshot, shellCalls, usePageAndAgent } from "../support/index.mjs";
import { createProject, runsEnded } from "./projectRuns.mjs";

const timeout = 180_000;
const viewport = { width: 1440, height: 900 };
const servers = usePageAndAgent({ speed: 8 });

let scanDir;
before(async () => {
  scanDir = await mkdtemp(join(tmpdir(), "worlds-scan-"));
  await writeFile(join(scanDir, "Garden Scan.spz"), Buffer.alloc(700_000, 7));
});
after(() => rm(scanDir, { recursive: true, force: true }));

describe("the worlds menu", () => {
  it("appears after a [world] run, adds, uses and removes a splat of one's own", { timeout }, async () => {
    const { id } = await createProject(servers.agent, "Worlds");
    const browser = await launchBrowser({ viewport });
    await addFakeShell(browser.context, {
      sidecar: servers.agent.sidecar,
      openAnswers: [join(scanDir, "Garden Scan.spz")],
    });
    const page = await browser.context.newPage();
    const pageErrors = [];
    page.on("pageerror", (error) => pageErrors.push(error));
    const worldsButton = page.getByRole("button", { name: "Worlds", exact: true });
    const worldRow = (name) =>
      page
        .locator("li")
        .filter({ has: page.getByRole("button", { name: "Use it" }) })
        .filter({ hasText: name });
    try {
      await page.goto(`${servers.server.origin}/projects/${id}`);
      await page.getByText("Starting the agent…").waitFor({ state: "detached" });
      await page.getByRole("button", { name: "History", exact: true }).waitFor();
      assert.equal(await worldsButton.count(), 0, "no worlds, no button");

      const composer = page.getByPlaceholder("What should we build?");
      await composer.fill("[world] quiet harbour at dawn");
      await composer.press("Enter");
      await runsEnded(servers.agent, id, 1);
      await page.reload();
      await worldsButton.click();
      await page.getByText("Worlds · 1").waitFor();
      const generated = worldRow("quiet-harbour-at");
      await generated.getByText("Generated · 0.1 MB").waitFor();
      assert.equal(await generated.getAttribute("title"), "quiet harbour at dawn");
      assert.equal(
        await generated.getByRole("button", { name: "Remove this splat from the project" }).count(),
        0,
      );

      await page.getByRole("button", { name: "Choose a file…" }).click();
      await page.getByText("Worlds · 2").waitFor();
      const own = worldRow("garden-scan");
      await own.getByText("Your splat · 0.7 MB · flat floor, nothing solid").waitFor();
      const dialog = (await shellCalls(page)).find((call) => call.cmd === "plugin:dialog|open");
      const dialogText = JSON.stringify(dialog.args);
      assert.match(dialogText, /Choose a splat file/);
      assert.match(dialogText, /"name":"Gaussian splat","extensions":\["spz","ply","splat","sog"\]/);
      await screenshot(page, "worlds-panel");

      await own.getByRole("button", { name: "Use it" }).click();
      await page.getByText("Worlds · 2").waitFor({ state: "detached" });
      await runsEnded(servers.agent, id, 2);
      const asked = servers.agent.runBodies.at(-1).body.prompt;
      assert.equal(
        asked,
        'Use the world "garden-scan" (public/worlds/garden-scan) as this app\'s world. It is my own splat: check its size and where its floor is, and correct them in its world.json if they are off.',
      );
      const choice = await readFile(join(servers.agent.projectsDir, id, "src/world.js"), "utf8");
      assert.match(choice, /\/worlds\/garden-scan\/world\.json/);

      await worldsButton.click();
      await worldRow("garden-scan")
        .getByRole("button", { name: "Remove this splat from the project" })
        .click();
      await page.getByText("Worlds · 1").waitFor();
      await screenshot(page, "worlds-after-remove");
    } catch (error) {
      await screenshot(page, "worlds-failed");
      throw error;
    } finally {
      await browser.close();
    }
    assert.deepEqual(pageErrors.map(String), []);
  });
});
