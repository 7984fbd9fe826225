// Agent runs on the project page, end to end: the built page with the fake shell, talking to the
// stand-in agent on loopback.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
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

/** The stand-in agent on this suite's projects folder, so that a restart finds its runs again. */
async function startStandin(port = 0) {
  const running = await startAgent({
    token,
    projectsDir,
    port,
    allowedOrigins: [server.origin],
    speed: 8,
    log: () => {},
  });
  return {
    ...running,
    sidecar: { port: running.port, token },
    async call(path) {
      const response = await fetch(`${running.url}${path}`, {
        headers: { authorization: `Bearer ${token}` },
      });
      assert.ok(response.ok, `${path}: ${response.status}`);
      return response.json();
    },
    async file(projectId, path) {
      const response = await fetch(
        `${running.url}/projects/${projectId}/file?path=${encodeURIComponent(path)}`,
        {
          headers: { authorization: `Bearer ${token}` },
        },
      );
      return response.status === 404 ? null : (await response.json()).content;
    },
    async writeFile(projectId, path, content) {
      const response = await fetch(`${running.url}/projects/${projectId}/file`, {
        method: "PUT",
        headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
        body: JSON.stringify({ path, content }),
      });
      assert.ok(response.ok, `write ${path}: ${response.status}`);
    },
    async create(name) {
      const response = await fetch(`${running.url}/projects`, {
        method: "POST",
        headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
        body: JSON.stringify({ name, template: "react-xr-developer" }),
      });
      assert.ok(response.ok, `create ${name}: ${response.status}`);
      return (await response.json()).id;
    },
  };
}

before(async () => {
  server = await startPageServer();
  projectsDir = await mkdtemp(join(tmpdir(), "quillmoor-e2e-runs-"));
  agent = await startStandin();
});

after(async () => {
  await agent?.close();
  await server?.close();
  await rm(projectsDir, { recursive: true, force: true });
});

/** Opens the project page in a fresh browser; `prepare` may route requests before the page loads. */
async function openProject(projectId, { prepare, search = "" } = {}) {
  const browser = await launchBrowser({ viewport });
  await addFakeShell(browser.context, { sidecar: agent.sidecar });
  const page = await browser.context.newPage();
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error));
  await prepare?.(page);
  await page.goto(`${server.origin}/projects/${projectId}${search}`);
  // The launch gate lifts once its logo animation has played.
  await page.getByText("Starting the agent…").waitFor({ state: "detached" });
  return {
    page,
    async close() {
      await browser.close();
      assert.deepEqual(pageErrors.map(String), []);
    },
  };
}

async function send(page, prompt) {
  const composer = page.getByPlaceholder("What should we build?");
  await composer.fill(prompt);
  await composer.press("Enter");
}

function waitForStatus(page, text) {
  return page.getByTestId("run-status").filter({ hasText: text }).waitFor();
}

/** Moves the run's timeline to `seq` as a user's drag would. */
function scrubTo(page, seq) {
  return page.getByRole("slider", { name: "Run timeline" }).fill(String(seq));
}

/** Runs the default script to its end, allowing its one approval. */
async function completeDefaultRun(page, prompt) {
  await send(page, prompt);
  await page.getByRole("button", { name: "Allow" }).click();
  await page.getByText("— success —").waitFor();
  await waitForStatus(page, "completed");
}

/** The texts of the conversation's one-line rows, in order. */
function rowTexts(page) {
  return page.locator(".font-mono.text-xs > div").allTextContents();
}

describe("agent runs on the project page", () => {
  it("streams the default script live, takes the approval and finishes", { timeout }, async () => {
    const id = await agent.create("Run demo");
    const { page, close } = await openProject(id);
    try {
      await page.getByText("Describe what to build.", { exact: false }).waitFor();
      await send(page, "Add a floor to the scene");
      await page.getByText("I'll work on this: Add a floor to the scene.", { exact: false }).waitFor();
      await page.getByText("▸ read_file src/main.js").waitFor();
      await waitForStatus(page, "running");

      const allow = page.getByRole("button", { name: "Allow" });
      await allow.waitFor();
      await page.getByText("estimate: Low risk: adds one well-known dependency").waitFor();
      await page.getByText('+    "three-mesh-bvh": "0.9.1"').waitFor();
      await screenshot(page, "runs-approval");
      await allow.click();
      await allow.waitFor({ state: "detached" });

      await page.getByText("— success —").waitFor();
      await waitForStatus(page, "completed");
      // A running run holds the close guard; its end lets go.
      const guard = (await shellCalls(page)).filter((call) => call.cmd === "set_unsaved_changes");
      assert.deepEqual(
        guard.slice(-2).map((call) => call.args.dirty),
        [true, false],
      );
      await page.getByText("✎ package.json").waitFor();
      await page.getByText("✓ smoke check (attempt 2) — The app builds and the scene renders").waitFor();
      await page.getByRole("button", { name: /Undo run/ }).waitFor();
      // The file the agent wrote shows in the code pane.
      await page
        .getByRole("list", { name: "Files" })
        .getByRole("button", { name: "src/scene.js", exact: true })
        .click();
      await page.locator(".cm-content").filter({ hasText: "export function createScene" }).waitFor();
      await screenshot(page, "runs-completed");

      // A start that fails keeps the finished run above its failure; the picker said it would fail.
      const ai = page.locator("select").filter({ has: page.locator('option[value="claude-code"]') });
      assert.equal(
        await ai.locator('option[value="claude-code"]').textContent(),
        "Claude Code (not installed)",
      );
      await ai.selectOption("claude-code");
      await send(page, "Now with Claude Code");
      await page.getByText("Claude Code (CLI) is not ready: install it and sign in first").waitFor();
      await page.getByText("I'll work on this: Add a floor to the scene.", { exact: false }).waitFor();
      await page.getByText("— success —").waitFor();
      await screenshot(page, "runs-failed-start");
    } finally {
      await close();
    }
  });

  it("overwrites only what the refused partial undo covered", { timeout }, async () => {
    const id = await agent.create("Partial undo");
    const { page, close } = await openProject(id);
    try {
      await completeDefaultRun(page, "Add a floor");
      const [summary] = await agent.call(`/runs?projectId=${id}&`);
      const { events } = await agent.call(`/runs/${summary.id}`);
      // The point: the scene module and its import are written, the dependency not yet.
      const point = events.find(
        ({ event }) => event.type === "fragment_update" && event.filePath === "src/main.js",
      ).seq;
      const atPoint = {
        scene: events.findLast(
          ({ seq, event }) =>
            seq <= point && event.type === "fragment_update" && event.filePath === "src/scene.js",
        ).event.code,
        main: events.find(({ seq }) => seq === point).event.code,
        manifest: events.find(
          ({ event }) => event.type === "fragment_update" && event.filePath === "package.json",
        ).event.before,
      };

      // Someone changes the manifest after the run, so the agent refuses to undo it unasked.
      await agent.writeFile(id, "package.json", '{ "name": "changed by hand" }\n');
      await scrubTo(page, point);
      await page.getByRole("button", { name: "Undo after here" }).click();
      await page.getByText("1 changed since —").waitFor();
      // The files it could undo changed, so the panel is live again.
      await page.getByRole("button", { name: "Undo run" }).waitFor();
      await screenshot(page, "runs-undo-refused");

      await page.getByRole("button", { name: "overwrite them too" }).click();
      await page.getByRole("button", { name: "overwrite them too" }).waitFor({ state: "detached" });
      await page.getByText("restored 1").waitFor();
      assert.equal(await agent.file(id, "src/scene.js"), atPoint.scene);
      assert.equal(await agent.file(id, "src/main.js"), atPoint.main);
      assert.equal(await agent.file(id, "package.json"), atPoint.manifest);
      await screenshot(page, "runs-undo-overwritten");
    } finally {
      await close();
    }
  });

  it(
    "keeps the composer in the window under a long error with the context list open",
    { timeout },
    async () => {
      const id = await agent.create("Long error");
      const { page, close } = await openProject(id, {
        prepare: (page) =>
          page.route("**/steer", (route) =>
            route.fulfill({
              status: 500,
              contentType: "application/json",
              body: JSON.stringify({
                error: `The agent refused the words: ${"a rather long reason ".repeat(800)}`,
              }),
            }),
          ),
      });
      try {
        await send(page, "Write the notes [slow]");
        await waitForStatus(page, "running");
        await page.getByTitle("What the model sees").click();
        await page.getByText("Your request").waitFor();
        const composer = page.getByPlaceholder("Steer the agent…");
        await composer.fill("make it red");
        await composer.press("Enter");
        await page.getByRole("alert").filter({ hasText: "The agent refused the words" }).waitFor();
        for (const control of [composer, page.getByTitle("Cancel run")]) {
          const box = await control.boundingBox();
          assert.ok(
            box && box.y + box.height <= viewport.height,
            `${JSON.stringify(box)} is out of the window`,
          );
        }
        await screenshot(page, "runs-long-error");
        await page.getByTitle("Cancel run").click();
        await waitForStatus(page, "cancelled");
      } finally {
        await close();
      }
    },
  );

  it("resumes a dropped stream without duplicate rows", { timeout }, async () => {
    const id = await agent.create("Dropped stream");
    const { page, close } = await openProject(id);
    try {
      await send(page, "Add a floor");
      await page.getByRole("button", { name: "Allow" }).waitFor();

      // The browser reconnects the dropped stream by itself, from the same `since`.
      const reconnected = page.waitForRequest((request) => request.url().includes("/events?since=-1"));
      assert.equal(await agent.dropStreams(), 1);
      await reconnected;
      await page.getByRole("button", { name: "Allow" }).click();
      await page.getByText("— success —").waitFor();
      await waitForStatus(page, "completed");
      const live = await rowTexts(page);
      await screenshot(page, "runs-resumed-stream");

      const [summary] = await agent.call(`/runs?projectId=${id}&`);
      const stored = await agent.call(`/runs/${summary.id}`);
      await page.getByText(`${stored.events.length} ev`).waitFor();
      await page.reload();
      await page.getByText("— success —").waitFor();
      assert.deepEqual(await rowTexts(page), live);
    } finally {
      await close();
    }
  });

  it("continues a run that the agent's restart interrupted", { timeout }, async () => {
    const id = await agent.create("Restarted agent");
    const first = await openProject(id);
    try {
      await send(first.page, "Write the notes [restart]");
      await first.page.getByText("✎ notes/part-1.md").waitFor();
    } finally {
      await first.close();
    }

    // The same agent comes back on the same address with the runs it kept on disk.
    await agent.close();
    agent = await startStandin(agent.port);
    const [summary] = await agent.call(`/runs?projectId=${id}&`);
    assert.equal(summary.state, "interrupted");

    // Hold the resume request until the reopened page has shown the interrupted state.
    let releaseResume;
    const resumeHeld = new Promise((resolve) => (releaseResume = resolve));
    const { page, close } = await openProject(id, {
      prepare: (page) =>
        page.route("**/resume", async (route) => {
          await resumeHeld;
          await route.continue();
        }),
    });
    try {
      await waitForStatus(page, "continuing after the restart");
      await screenshot(page, "runs-after-restart");
      releaseResume();
      await page.getByText("✎ notes/part-2.md").waitFor();
      await waitForStatus(page, "completed");
      assert.equal(await page.getByText("✎ notes/part-1.md").count(), 1);
    } finally {
      releaseResume();
      await close();
    }
  });

  it("shows the agent's own message when it refuses the account configuration", { timeout }, async () => {
    const id = await agent.create("Account refused");
    const { page, close } = await openProject(id);
    try {
      await send(page, "Build it [account]");
      await waitForStatus(page, "failed");
      // The agent's own text, in place of any text of the page's.
      await page
        .getByText("The AI account for this run is not set up: add its API key in Settings → AI accounts.")
        .waitFor();
      assert.equal(await page.getByTitle("Good response").count(), 0);
      await screenshot(page, "runs-account-refused");
    } finally {
      await close();
    }
  });

  it(
    "opens the Skills tab from the address, keeps the conversation while it is shown, steers and cancels",
    { timeout },
    async () => {
      const id = await agent.create("Skills first");
      const { page, close } = await openProject(id, { search: "?panel=skills" });
      try {
        await page.getByRole("tab", { name: "Skills", selected: true }).waitFor();
        await page.getByText("Changes apply to the next request in this project.").waitFor();
        await page.getByRole("tab", { name: "Agent" }).click();
        await send(page, "Write the notes [slow]");
        await waitForStatus(page, "running");
        await page.getByRole("tab", { name: "Skills" }).click();
        await page.getByRole("tab", { name: "Agent" }).click();
        await waitForStatus(page, "running");

        // While the run works, the composer steers it and the agent echoes the words.
        const composer = page.getByPlaceholder("Steer the agent…");
        await composer.fill("make it red");
        await composer.press("Enter");
        await page.getByText("You: make it red").waitFor();
        await screenshot(page, "runs-steered");

        await page.getByTitle("Cancel run").click();
        await waitForStatus(page, "cancelled");
      } finally {
        await close();
      }
    },
  );

  it(
    "draws a long finished run as a window: opens at its end with its answer in Markdown, scrolls to its start and middle, scrubs",
    { timeout },
    async () => {
      const id = await agent.create("Long stored run");
      // 3,000 rows, each naming its own file, and the completion last.
      const start = Date.now() - 600_000;
      const events = [
        { type: "session", engine: "claude-code", model: "claude-sonnet", tools: ["edit_file"] },
      ];
      for (let n = 0; n < 3000; n++)
        events.push({ type: "fragment_update", filePath: `src/part-${n}.js`, code: `// ${n}\n`, before: "" });
      // The answer is drawn by the Markdown renderer, loaded on first use.
      events.push(
        { type: "text", text: "Wrote **three thousand parts**." },
        { type: "completion", status: "success" },
        { type: "run_state", state: "completed" },
      );
      const envelopes = events.map((event, seq) => ({ runId: "run-long", seq, ts: start + seq, event }));
      const runDir = join(projectsDir, ".quillmoor-agent/runs/run-long");
      await mkdir(runDir, { recursive: true });
      await writeFile(
        join(runDir, "run.json"),
        JSON.stringify({
          id: "run-long",
          projectId: id,
          prompt: "Write three thousand parts",
          createdAt: start,
          state: "completed",
          engine: "claude-code",
          model: "claude-sonnet",
          script: "default",
          step: 0,
          changes: [],
          finishedAt: start + envelopes.length,
        }),
      );
      await writeFile(
        join(runDir, "events.jsonl"),
        envelopes.map((e) => JSON.stringify(e)).join("\n") + "\n",
      );
      await agent.close();
      agent = await startStandin(agent.port);

      const { page, close } = await openProject(id);
      try {
        const last = page.getByText("— success —");
        await last.waitFor();
        await page.getByText("✎ src/part-2999.js").waitFor();
        await page.locator(`[data-streamdown="strong"]`, { hasText: "three thousand parts" }).waitFor();
        const conversation = await last.evaluateHandle((row) => row.closest(".overflow-auto"));
        const shown = await rowTexts(page);
        assert.ok(shown.length < 300, `${shown.length} rows drawn of 3,002`);
        assert.equal(await page.getByText("✎ src/part-0.js").count(), 0);
        // At the end, and kept there once the answer's Markdown has replaced its plain text.
        await page.waitForFunction(
          (box) => box.scrollTop + box.clientHeight >= box.scrollHeight - 4,
          conversation,
        );

        // Scrolled to the top, the first rows are drawn and the last are not.
        await conversation.evaluate((box) => (box.scrollTop = 0));
        await page.getByText("✎ src/part-0.js").waitFor();
        assert.equal(await last.count(), 0);
        // A row in the middle, reached by scrolling there.
        await conversation.evaluate((box) => (box.scrollTop = box.scrollHeight / 2));
        await page
          .getByText(/✎ src\/part-1[45]\d\d\.js/)
          .first()
          .waitFor();

        // Scrubbing to an early point draws the rows up to it, and back to live the end again.
        await scrubTo(page, 10);
        await page.getByText("11/3004").waitFor();
        await page.getByText("✎ src/part-9.js").waitFor();
        assert.equal(await page.getByText("✎ src/part-10.js").count(), 0);
        await page.getByRole("button", { name: "Live" }).click();
        await conversation.evaluate((box) => (box.scrollTop = box.scrollHeight));
        await last.waitFor();
      } finally {
        await close();
      }
    },
  );
});
