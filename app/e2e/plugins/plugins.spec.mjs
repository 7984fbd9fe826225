// Plug-ins and skills, memory and connected services end to end: the built page with the fake shell,
// the stand-in agent, an MCP server stand-in and (for services) the hosted stand-in.
import assert from "node:assert/strict";
import { mkdtemp, mkdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { mcpStdioCommand, startMcpHttp } from "../../../standins/index.mjs";
import { openApp, screenshot, shellCalls, usePageAndAgent } from "../support/index.mjs";

const timeout = 120_000;
const viewport = { width: 1280, height: 900 };
const token = "mcp-token-1234";

const servers = usePageAndAgent();
let mcp;
let fixtures;

before(async () => {
  mcp = await startMcpHttp({ token });
  fixtures = await mkdtemp(join(tmpdir(), "plugins-e2e-"));
  await mkdir(join(fixtures, "local"));
  await writeFile(
    join(fixtures, "local", "quillmoor-plugin.json"),
    JSON.stringify({
      name: "local-tools",
      title: "Local tools",
      description: "Tools from a program.",
      mcp: { type: "stdio", ...mcpStdioCommand(["one", "two", "three"]) },
    }),
  );
});

after(async () => {
  await mcp?.close();
  if (fixtures) await rm(fixtures, { recursive: true, force: true });
});

/** The page in a fresh launch; `secrets` is what the vault holds from earlier launches. */
async function open(path, secrets = {}) {
  const app = await openApp(servers.server.origin, {
    shell: { sidecar: servers.agent.sidecar, secrets },
    path,
    viewport,
  });
  await app.page.getByText("Starting the agent…").waitFor({ state: "detached" });
  const requests = [];
  app.page.on("request", (request) => requests.push(request));
  return {
    page: app.page,
    requests,
    async close() {
      await app.close();
      assert.deepEqual(app.pageErrors.map(String), []);
    },
  };
}

async function newProject(name) {
  return servers.agent.call("/projects", {
    method: "POST",
    body: JSON.stringify({ name, template: "react-xr-developer" }),
  });
}

/** Sends a prompt in the project page and answers the body the agent received. */
async function runBodyOf(page, projectId, prompt) {
  const before = servers.agent.runBodies.length;
  await page.goto(`${servers.server.origin}/projects/${projectId}`);
  const composer = page.getByPlaceholder("What should we build?");
  await composer.fill(prompt);
  await composer.press("Enter");
  const deadline = Date.now() + 20_000;
  while (servers.agent.runBodies.length === before && Date.now() < deadline) await page.waitForTimeout(100);
  return servers.agent.runBodies.at(-1).body;
}

const pluginRow = (page, name) => page.locator(`li[data-plugin="${name}"]`);

/** Clicks a switch that follows the agent's list, and waits until the reloaded list shows `on`. */
async function switchTo(box, on) {
  await box.click();
  const deadline = Date.now() + 15_000;
  while ((await box.isChecked()) !== on) {
    if (Date.now() > deadline) assert.fail(`the switch never showed ${on}`);
    await box.page().waitForTimeout(100);
  }
}

describe("plug-ins", () => {
  it(
    "adds an MCP server with a token kept in the vault, tests it, hands it to runs and removes it",
    { timeout },
    async () => {
      const { page, requests, close } = await open("/settings?section=plugins");
      await page.getByRole("heading", { name: "Plugins and connectors" }).waitFor();
      await page.getByRole("button", { name: "Add a plugin or an MCP server" }).click();
      await page.getByPlaceholder("My tools").fill("My tools");
      await page.getByPlaceholder("https://example.com/mcp").fill(mcp.url);
      await page.getByLabel("needs an access token").check();
      await page.getByRole("button", { name: "Add", exact: true }).nth(1).click();
      const row = pluginRow(page, "my-tools");
      await row.waitFor();

      const tokenField = row.getByLabel("Access token");
      await tokenField.fill(token);
      await row.getByRole("button", { name: "Save" }).click();
      await row.locator('input[placeholder="Saved in the keychain"]').waitFor();
      const calls = await shellCalls(page);
      assert.ok(
        calls.some(
          (call) =>
            call.cmd === "secret_set" &&
            call.args.name === "plugin.my-tools.TOKEN" &&
            call.args.value === token,
        ),
      );

      await row.getByRole("button", { name: "Test" }).click();
      await row.getByText("Connected: 2 tools (search_notes, create_note).").waitFor();
      await screenshot(page, "plugins-connected");

      await switchTo(row.getByLabel("Use My tools"), false);
      await switchTo(row.getByLabel("Use My tools"), true);
      const puts = requests.filter(
        (request) => request.method() === "PUT" && request.url().endsWith("/plugins/my-tools"),
      );
      assert.ok(puts.length >= 2);
      for (const put of puts)
        assert.ok(!(put.postData() ?? "").includes(token), "no token goes to the plug-in store");

      await close();
      // A later launch: the vault still holds the token.
      const later = await open("/settings?section=plugins", { "plugin.my-tools.TOKEN": token });
      const laterPage = later.page;
      await pluginRow(laterPage, "my-tools").waitFor();
      const project = await newProject("Plugins");
      const body = await runBodyOf(laterPage, project.id, "Add a floor.");
      assert.deepEqual(body.plugins, { "my-tools": { TOKEN: token } });
      const settings = ["provider", "plugins", "budget", "thinking", "systemOne", "fast", "spending"];
      assert.deepEqual(
        Object.keys(body).filter((key) => settings.includes(key)),
        ["plugins", "budget", "thinking", "systemOne"],
      );

      await laterPage.goto(`${servers.server.origin}/settings?section=plugins`);
      await switchTo(pluginRow(laterPage, "my-tools").getByLabel("Use My tools"), false);
      const off = await runBodyOf(laterPage, (await newProject("Plugins off")).id, "Add a wall.");
      assert.equal("plugins" in off, false);

      await laterPage.goto(`${servers.server.origin}/settings?section=plugins`);
      await pluginRow(laterPage, "my-tools").getByRole("button", { name: "Remove" }).click();
      await pluginRow(laterPage, "my-tools").waitFor({ state: "detached" });
      const after = await shellCalls(laterPage);
      assert.ok(
        after.some(
          (call) => call.cmd === "plugin:dialog|message" && call.args.message === "Remove My tools?",
        ),
      );
      assert.ok(
        after.some((call) => call.cmd === "secret_delete" && call.args.name === "plugin.my-tools.TOKEN"),
      );
      await later.close();
    },
  );

  it(
    "adds a stdio plug-in from a folder, tests it, and shows a bad manifest's error",
    { timeout },
    async () => {
      const { page, close } = await open("/settings?section=plugins");
      await page.getByRole("button", { name: "Add a plugin or an MCP server" }).click();
      const source = page.getByLabel(
        "A plugin: its folder on this computer, or the https address of its manifest",
      );
      await source.fill(join(fixtures, "local"));
      await page.getByRole("button", { name: "Add", exact: true }).first().click();
      const row = pluginRow(page, "local-tools");
      await row.getByText("Starts a program on this computer: ", { exact: false }).waitFor();
      await row.getByRole("button", { name: "Test" }).click();
      await row.getByText("Connected: 3 tools (one, two, three).").waitFor();

      await writeFile(
        join(fixtures, "bad.json"),
        JSON.stringify({ name: "ok", title: "Bad", mcp: { type: "sse" } }),
      );
      await source.fill(join(fixtures, "bad.json"));
      await page.getByRole("button", { name: "Add", exact: true }).first().click();
      await page.getByText('`mcp.type` must be "http" or "stdio"').waitFor();
      await screenshot(page, "plugins-stdio");
      await close();
    },
  );
});

describe("skills", () => {
  it("adds a skill folder and removes it at once", { timeout }, async () => {
    const { page, close } = await open("/settings?section=plugins");
    await page.getByRole("heading", { name: "Skills" }).waitFor();
    await page.getByLabel("Folder that holds a SKILL.md").fill(join(fixtures, "level-design"));
    await page.getByRole("button", { name: "Add skill" }).click();
    const row = page.locator("li", { hasText: "level-design" });
    await row.getByRole("button", { name: "Remove" }).click();
    await row.waitFor({ state: "detached" });
    assert.equal(await page.getByLabel("Folder that holds a SKILL.md").inputValue(), "");
    await close();
  });
});

describe("memory", () => {
  // A row's actions show while the row is hovered or holds the focus. The focus stays when the
  // list is drawn again under a still pointer, which may then rest on another row.
  const showActions = (row, title) => row.getByRole("button", { name: title, exact: true }).focus();

  it("adds, edits, pins, forgets and tidies the user's items", { timeout }, async () => {
    const { page, close } = await open("/settings?section=memory");
    await page.getByText("Nothing remembered yet.").waitFor();
    for (const title of ["Short answers", "short answers", "Metric units"]) {
      await page.getByPlaceholder("Title").fill(title);
      await page
        .getByPlaceholder("What should the agent remember?")
        .fill(title === "Metric units" ? "Use metres" : "Keep it short");
      await page.getByRole("button", { name: "Remember" }).click();
      await page.getByRole("button", { name: title, exact: true }).waitFor();
    }
    const item = page
      .getByRole("listitem")
      .filter({ has: page.getByRole("button", { name: "Metric units", exact: true }) });
    await showActions(item, "Metric units");
    await item.getByRole("button", { name: "Edit" }).click();
    await item.getByLabel("What to remember").fill("Use metres\nand kilograms");
    await item.getByRole("button", { name: "Save" }).click();
    await item.getByText("not used yet", { exact: false }).waitFor();
    await showActions(item, "Metric units");
    await item.getByRole("button", { name: "Pin", exact: true }).click();
    await item.getByRole("button", { name: "Unpin" }).waitFor();

    await page.getByRole("button", { name: "Tidy up" }).click();
    await page.getByText("2 kept, 1 merged").waitFor();
    const twin = page
      .getByRole("listitem")
      .filter({ has: page.getByRole("button", { name: "Short answers", exact: true }) });
    await showActions(twin, "Short answers");
    await twin.getByRole("button", { name: "Forget" }).click();
    await twin.waitFor({ state: "detached" });
    await screenshot(page, "memory-section");
    await close();
  });

  it(
    "adds a project convention, shows a run's learned item within one poll, and pins there",
    { timeout },
    async () => {
      const project = await newProject("Memory");
      const { page, close } = await open(`/projects/${project.id}`);
      const panel = page.getByRole("region", { name: "Project memory" });
      await panel.getByText("Nothing saved about this project yet.").waitFor();
      const box = panel.getByPlaceholder("Remember about this project…");
      await box.fill("Keep scene code in plain modules");
      await box.press("Enter");
      await panel.getByRole("button", { name: "Keep scene code in plain modules" }).waitFor();
      assert.equal(await box.inputValue(), "");

      const composer = page.getByPlaceholder("What should we build?");
      await composer.fill("Prefer instanced meshes [remember]");
      await composer.press("Enter");
      await panel.getByRole("button", { name: "Prefer instanced meshes" }).waitFor();
      await panel.getByText(" Project memory · 2").waitFor();
      const learned = panel
        .getByRole("listitem")
        .filter({ has: page.getByRole("button", { name: "Prefer instanced meshes" }) });
      await showActions(learned, "Prefer instanced meshes");
      await learned.getByRole("button", { name: "Pin", exact: true }).click();
      await learned.getByRole("button", { name: "Unpin" }).waitFor();
      await screenshot(page, "memory-project");
      await close();
    },
  );
});
