// The project page and the project list standing up to what a user and an agent can put in them:
// leaving with unsaved edits, a stored run whose events are malformed, a project record that is
// not what the page expects, and outside text that would reverse, widen or navigate.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { appendFile, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startAgent } from "../../../standins/index.mjs";
import { addFakeShell, launchBrowser, screenshot, shellCalls, startPageServer } from "../support/index.mjs";

const timeout = 90_000;
const viewport = { width: 1440, height: 900 };
const token = randomBytes(32).toString("hex");

let server;
let agent;
let projectsDir;

function startStandin(port = 0) {
  return startAgent({ token, projectsDir, port, allowedOrigins: [server.origin], speed: 20, log: () => {} });
}

async function call(path, init = {}) {
  const response = await fetch(`${agent.url}${path}`, {
    ...init,
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
  });
  assert.ok(response.ok, `${path}: ${response.status}`);
  return response.json();
}

const stateDir = () => join(projectsDir, ".quillmoor-agent");

async function open(path, dialogAnswers = []) {
  const browser = await launchBrowser({ viewport });
  await addFakeShell(browser.context, { sidecar: { port: agent.port, token }, dialogAnswers });
  const page = await browser.context.newPage();
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error));
  await page.goto(`${server.origin}${path}`);
  await page.getByText("Starting the agent…").waitFor({ state: "detached" });
  return {
    page,
    context: browser.context,
    async close() {
      await browser.close();
      assert.deepEqual(pageErrors.map(String), []);
    },
  };
}

/** The page is no wider than the window: nothing outside pushed it sideways. */
async function assertNotWidened(page) {
  const widths = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
  assert.ok(widths[0] <= widths[1], `page ${widths[0]} px wide in a ${widths[1]} px window`);
}

const link = "[the docs](https://Example.COM:443/a/../guide?q=1)";
const unbroken = "w".repeat(200_000);

/** Events an agent could store that the page's records do not expect. */
const malformedEvents = [
  { type: "memory_recalled" },
  { type: "memory_saved", scope: { deep: 1 }, items: "not a list" },
  { type: "text", text: { nested: "object" } },
  { type: "text", text: `Read ${link} and \u202Egnp.exe` },
  { type: "text", text: unbroken },
  { type: "text", text: `${"> ".repeat(5000)}deep` },
  { type: "tool_call", name: { tool: 1 }, args: "ls" },
  { type: "tool_result", name: "toString", isError: true, summary: 42 },
  { type: "fragment_update", filePath: "src/\u202Esj.main", code: 7 },
  { type: "reverted", files: { a: "b" } },
  { type: "payment", outcome: "toString", usd: "1", host: null, by: "__proto__" },
  { type: "confidential", ok: true, proofs: 3, sats: {} },
  { type: "verification", kind: "smoke", pass: true, attempt: {}, screenshot: true },
  { type: "session", tools: { read: true } },
  { type: "context", pieces: 5 },
  { type: "usage", usage: 12 },
  { type: "feedback", targetSeq: "x", rating: "toString" },
];

describe("the project page with outside data it does not expect", () => {
  let badRun;
  let tidyId;
  let badId;

  before(async () => {
    server = await startPageServer();
    projectsDir = await mkdtemp(join(tmpdir(), "quillmoor-e2e-workspace-"));
    agent = await startStandin();
    const create = (name) =>
      call("/projects", { method: "POST", body: JSON.stringify({ name, template: "react-xr-developer" }) });
    tidyId = (await create("Tidy project")).id;
    badId = (await create("Odd events")).id;
    badRun = (
      await call("/runs", {
        method: "POST",
        body: JSON.stringify({ prompt: "Try [fail]", projectId: badId }),
      })
    ).runId;
    for (let attempt = 0; attempt < 200; attempt++) {
      if ((await call(`/runs/${badRun}`)).state === "failed") break;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }

    // Stored as the agent keeps them, then read again by a restarted agent.
    await agent.close();
    const log = join(stateDir(), "runs", badRun, "events.jsonl");
    const last = JSON.parse((await readFile(log, "utf8")).trim().split("\n").at(-1)).seq;
    const lines = malformedEvents.map((event, i) =>
      JSON.stringify({ runId: badRun, seq: last + 1 + i, ts: Date.now(), event }),
    );
    await appendFile(log, `${lines.join("\n")}\n`);
    await writeFile(
      join(stateDir(), "projects", "odd-record.json"),
      JSON.stringify({
        id: "odd-record",
        name: { first: "x" },
        template: 5,
        install: "toString",
        createdAt: 1,
      }),
    );
    agent = await startStandin(agent.port);
  });

  after(async () => {
    await agent?.close();
    await server?.close();
    await rm(projectsDir, { recursive: true, force: true });
  });

  it("lists every project it can reach, a malformed one by its id", { timeout }, async () => {
    const { page, close } = await open("/");
    try {
      const list = page.getByRole("list", { name: "Projects" });
      await list.getByRole("link", { name: "Tidy project" }).waitFor();
      await list.getByRole("link", { name: "Odd events" }).waitFor();
      await list.getByRole("link", { name: "odd-record", exact: true }).waitFor();
      assert.match(await list.innerText(), /odd-record · deps \?/);
      await screenshot(page, "workspace-malformed-project");
    } finally {
      await close();
    }
  });

  it("reopens a stored run with malformed events, every row drawn in its place", { timeout }, async () => {
    const { page, context, close } = await open(`/projects/${badId}`);
    try {
      await page.getByText("— failure —").waitFor();
      await page.getByText("Purchase failed · $? · ").waitFor();
      await page.getByText("✗ toString:", { exact: true }).waitFor();
      assert.equal(await page.getByText("This event could not be shown.").count(), 0);
      // Direction controls show as marks and cannot turn a name around.
      await page.getByText("✎ src/\uFFFDsj.main").waitFor();
      await page.getByText("\uFFFDgnp.exe", { exact: false }).waitFor();
      // An answer nested thousands of levels deep is plain text.
      await page.getByText("> > > > deep", { exact: false }).waitFor();
      // The unbroken line wraps inside its row.
      await assertNotWidened(page);
      const row = await page.locator("p", { hasText: /^w{100}/ }).boundingBox();
      assert.ok(row.x + row.width <= viewport.width, `the row reaches ${row.x + row.width} px`);
      await screenshot(page, "workspace-malformed-run");

      // Every way of following a link in an answer hands the parsed address to the default browser.
      const docs = page.getByRole("link", { name: "the docs" });
      await docs.scrollIntoViewIfNeeded();
      await screenshot(page, "workspace-outside-text");
      const pages = context.pages().length;
      await docs.click();
      await docs.click({ modifiers: ["Control"] });
      await docs.click({ button: "middle" });
      await docs.click({ modifiers: ["Shift"] });
      await page.waitForFunction(
        () => window.__fakeShell.calls.filter((c) => c.cmd === "plugin:opener|open_url").length >= 4,
        null,
        { timeout: 60_000 },
      );
      const opened = (await shellCalls(page)).filter((c) => c.cmd === "plugin:opener|open_url");
      assert.deepEqual(
        opened.map((c) => c.args.url),
        Array(4).fill("https://example.com/guide?q=1"),
      );
      assert.equal(context.pages().length, pages);
      assert.equal(page.url(), `${server.origin}/projects/${badId}`);
    } finally {
      await close();
    }
  });

  it("asks before leaving with unsaved edits, and stays when told to", { timeout }, async () => {
    const { page, close } = await open(`/projects/${tidyId}`, ["Cancel", "Ok"]);
    try {
      await page.locator(".cm-content").waitFor();
      await page.locator(".cm-line").first().click();
      await page.keyboard.press("End");
      await page.keyboard.type(" and more");
      await page.getByTestId("code-path").filter({ hasText: "(unsaved)" }).waitFor();

      const asking = (calls) => calls.filter((c) => c.cmd === "plugin:dialog|message");
      const askedBefore = asking(await shellCalls(page)).length;
      await page.getByRole("link", { name: "Back to projects" }).click();
      // The fake shell answers at once: by the time the question is seen, the page has acted on it.
      await page.waitForFunction(
        ([path, before]) =>
          window.location.pathname !== path ||
          window.__fakeShell.calls.filter((c) => c.cmd === "plugin:dialog|message").length > before,
        [`/projects/${tidyId}`, askedBefore],
        { timeout: 60_000 },
      );
      const asked = asking(await shellCalls(page));
      assert.equal(asked.at(-1)?.args.message, "Leave this project and discard your unsaved code edits?");
      assert.equal(new URL(page.url()).pathname, `/projects/${tidyId}`);
      await page.getByTestId("code-path").filter({ hasText: "(unsaved)" }).waitFor();

      await page.getByRole("link", { name: "Back to projects" }).click();
      await page.getByRole("list", { name: "Projects" }).waitFor();
      assert.equal(new URL(page.url()).pathname, "/");
    } finally {
      await close();
    }
  });
});
