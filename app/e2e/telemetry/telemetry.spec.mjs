// Reports to the maker's web API from the desktop page, with both stand-ins: run summaries and
// ratings after signing in on the first-success card, a rating that waits out a failing web API,
// scrubbed error reports, run failures, and the telemetry switch turned off.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import {
  eventually,
  expectPageError,
  hostedSession,
  mailedCode,
  openApp,
  screenshot,
  usePageAndAgent,
  startStandinHosted,
} from "../support/index.mjs";

const timeout = 120_000;
const viewport = { width: 1440, height: 900 };

const servers = usePageAndAgent({ speed: 8 }, { hostedPage: true });
let hosted;
const mail = [];

before(async () => {
  hosted = await startStandinHosted({ log: (line) => mail.push(line) });
});
after(async () => {
  await hosted?.close();
});

async function createProject(name) {
  return (
    await servers.agent.call("/projects", {
      method: "POST",
      body: JSON.stringify({ name, template: "react-xr-developer" }),
    })
  ).id;
}

/** The project page in a fresh browser; with `session` the user is signed in from the vault. */
async function openProject(projectId, session) {
  const secrets = session ? { "supabase.session": JSON.stringify(session) } : {};
  const app = await openApp(servers.server.origin, {
    path: `/projects/${projectId}`,
    viewport,
    hostedOrigin: hosted.url,
    shell: { sidecar: servers.agent.sidecar, secrets },
  });
  await waitForStart(app.page);
  return app;
}

async function waitForStart(page) {
  await page.getByText("Starting the agent…").waitFor({ state: "detached" });
}

async function runPrompt(page, prompt, state) {
  const composer = page.getByPlaceholder("What should we build?");
  await composer.fill(prompt);
  await composer.press("Enter");
  await page.getByTestId("run-status").filter({ hasText: state }).waitFor({ timeout: 60_000 });
}

/** Runs the default script to its end, allowing its one approval. */
async function completeRun(page, prompt) {
  const composer = page.getByPlaceholder("What should we build?");
  await composer.fill(prompt);
  await composer.press("Enter");
  await page.getByRole("button", { name: "Allow" }).click({ timeout: 60_000 });
  await page.getByTestId("run-status").filter({ hasText: "completed" }).waitFor({ timeout: 60_000 });
}

async function latestRunId(projectId) {
  return (await servers.agent.call(`/runs?projectId=${projectId}`)).at(-1).id;
}

const card = (page) => page.getByRole("dialog", { name: "Your first scene works" });

const overlap = (a, b) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

/** The controls on screen, the preview's own among them, that the first-success card covers. */
async function controlsUnderCard(page) {
  const cardBox = await card(page).boundingBox();
  const covered = [];
  for (const frame of page.frames()) {
    const offset =
      frame === page.mainFrame() ? { x: 0, y: 0 } : await (await frame.frameElement()).boundingBox();
    if (!offset) continue;
    const boxes = await frame.locator("button, select, textarea, input").evaluateAll((controls) =>
      controls
        .filter((control) => !control.closest('[role="dialog"]'))
        .map((control) => {
          // What shows of it: a row scrolled out of its list is clipped away.
          let { left, top, right, bottom } = control.getBoundingClientRect();
          for (let box = control.parentElement; box; box = box.parentElement) {
            if (window.getComputedStyle(box).overflow === "visible") continue;
            const clip = box.getBoundingClientRect();
            [left, top] = [Math.max(left, clip.left), Math.max(top, clip.top)];
            [right, bottom] = [Math.min(right, clip.right), Math.min(bottom, clip.bottom)];
          }
          const name =
            control.getAttribute("aria-label") ||
            control.title ||
            control.textContent.trim() ||
            control.placeholder;
          return { name, x: left, y: top, width: right - left, height: bottom - top };
        })
        .filter((box) => box.width > 0 && box.height > 0),
    );
    for (const box of boxes)
      if (overlap(cardBox, { ...box, x: box.x + offset.x, y: box.y + offset.y })) covered.push(box.name);
  }
  return covered;
}

/** At the window's default size with the preview shown, the card covers no control. */
async function checkCardCoversNothing(page) {
  await page.setViewportSize({ width: 1280, height: 820 });
  await page.getByRole("group", { name: "View" }).getByRole("button", { name: " Preview" }).click();
  const preview = page.frameLocator('iframe[title="preview"]');
  await preview.getByRole("button", { name: "Enter VR" }).waitFor({ timeout: 60_000 });
  await page.getByPlaceholder("What should we build?").waitFor();
  await page.getByRole("combobox", { name: "AI" }).waitFor();
  await screenshot(page, "first-success-card-1280x820");
  assert.deepEqual(await controlsUnderCard(page), []);
  await page.setViewportSize(viewport);
}

const rate = (page) => page.getByTitle("Good response").last().click();
const requestsTo = (method, path) =>
  hosted.requests.filter((request) => request.method === method && request.path === path);

describe("reports to the maker's web API", () => {
  it(
    "shows the card after a first run while signed out, signs in with the mailed code and delivers what waited",
    { timeout },
    async () => {
      const projectId = await createProject("First success");
      const app = await openProject(projectId);
      const { page } = app;
      try {
        await completeRun(page, "Add a floor to the scene");
        const runId = await latestRunId(projectId);
        await card(page).waitFor();
        await checkCardCoversNothing(page);
        await rate(page);
        await page
          .getByText("Saved. It will be sent once you sign in to your Quillmoor account (Settings).")
          .waitFor();

        const email = "first@quillmoor.example";
        await page.getByRole("textbox", { name: "Your email" }).fill(email);
        await card(page).getByRole("button", { name: "Send" }).click();
        const code = page.getByRole("textbox", { name: "Code from the email" });
        await code.waitFor();
        await code.fill(mailedCode(mail, email));
        await page.getByRole("button", { name: "Sign in" }).click();
        await card(page).waitFor({ state: "detached" });

        await eventually(
          () => hosted.inbox.telemetry.some((summary) => summary.runId === runId),
          "the summary",
        );
        const summary = hosted.inbox.telemetry.find((entry) => entry.runId === runId);
        assert.equal(summary.appVersion, "0.21.4");
        assert.equal(Object.keys(summary).at(-1), "appVersion");
        await eventually(() => hosted.inbox.feedback.some((rating) => rating.runId === runId), "the rating");
        assert.equal(hosted.inbox.feedback.find((rating) => rating.runId === runId).appVersion, "0.21.4");

        await page.reload();
        await waitForStart(page);
        await page.getByPlaceholder("What should we build?").waitFor();
        assert.equal(await card(page).count(), 0);
        assert.equal(await page.evaluate(() => window.localStorage.getItem("quillmoor.nudge")), "done");
        assert.deepEqual(app.pageErrors, []);
      } finally {
        await app.close();
      }
    },
  );

  it(
    "delivers a rating given while the web API failed once it recovers and the page reloads",
    { timeout },
    async () => {
      const projectId = await createProject("Rating later");
      const session = await hostedSession(hosted, mail, "later@quillmoor.example");
      const app = await openProject(projectId, session);
      const { page } = app;
      try {
        await completeRun(page, "Add a floor to the scene");
        const runId = await latestRunId(projectId);
        hosted.scriptAnswer("feedback", { status: 500, message: "resting" });
        await rate(page);
        await page
          .getByText("Saved. Quillmoor could not be reached right now; it will be sent automatically later.")
          .waitFor();
        assert.ok(!hosted.inbox.feedback.some((rating) => rating.runId === runId));

        hosted.scriptAnswer("feedback", null);
        await page.reload();
        await eventually(
          () => hosted.inbox.feedback.some((rating) => rating.runId === runId),
          "the queued rating",
        );
        // The page forgets the rating once the answer is back, a moment after the web API has it.
        await eventually(
          async () =>
            (await page.evaluate(() => window.localStorage.getItem("quillmoor.feedback.unsent"))) === null,
          "the queued rating forgotten",
        );
        assert.deepEqual(app.pageErrors, []);
      } finally {
        hosted.scriptAnswer("feedback", null);
        await app.close();
      }
    },
  );

  it(
    "reports an error of the page scrubbed and once, and failed runs except quota failures",
    { timeout },
    async () => {
      const projectId = await createProject("Failures");
      const app = await openProject(projectId);
      const { page } = app;
      const issued = [];
      page.on("request", (request) => {
        if (request.method() === "POST" && new URL(request.url()).pathname === "/api/errors")
          issued.push(request);
      });
      try {
        const key = "sk-proj-0123456789abcdefABCDEF";
        const thrown = `Cannot read /home/alice/scenes/a.usd with ${key}`;
        expectPageError(thrown, "the marker error");
        await page.evaluate((message) => {
          for (let count = 0; count < 2; count += 1)
            setTimeout(() => {
              throw new Error(message);
            });
          setTimeout(() => {
            throw new Error("the marker error");
          }, 50);
        }, thrown);
        await eventually(
          () => hosted.inbox.errors.some((report) => report.message === "the marker error"),
          "the marker",
        );
        const reports = hosted.inbox.errors.filter(
          (report) => report.message === "Cannot read ~/scenes/a.usd with <secret>",
        );
        assert.equal(reports.length, 1);
        assert.equal(issued.length, 2);
        assert.equal(reports[0].surface, "app");
        assert.equal(reports[0].where, "window");
        assert.equal(reports[0].appVersion, "0.21.4");
        assert.ok(!JSON.stringify(hosted.inbox.errors).includes("alice"));
        assert.ok(!JSON.stringify(hosted.inbox.errors).includes(key));

        // Runs of the earlier tests reported their own failed build checks.
        const before = hosted.inbox.errors.length;
        await runPrompt(page, "Break it [quota]", "failed");
        await runPrompt(page, "Break it [fail]", "failed");
        await eventually(
          () =>
            hosted.inbox.errors.some(
              (report) => report.surface === "run" && report.message.startsWith("Build failed"),
            ),
          "the failed run's report",
        );
        const runReports = hosted.inbox.errors.slice(before).filter((report) => report.surface === "run");
        assert.deepEqual(
          runReports.map((report) => report.message),
          ['Build failed after 3 attempts: Could not resolve "three/addons/missing.js"'],
        );
        assert.ok(!("stack" in runReports[0]) && !("where" in runReports[0]));
        assert.equal(runReports[0].os, "linux");
      } finally {
        await app.close();
      }
    },
  );

  it(
    "stops summaries, error reports and assignments when switched off, and still sends ratings",
    { timeout },
    async () => {
      const projectId = await createProject("Switched off");
      const session = await hostedSession(hosted, mail, "off@quillmoor.example");
      const app = await openProject(projectId, session);
      const { page } = app;
      try {
        await page.evaluate(() => window.localStorage.setItem("quillmoor.telemetry", "off"));
        await page.reload();
        await waitForStart(page);
        await eventually(() => servers.agent.telemetryOn() === false, "the agent hearing the switch");
        const assignments = requestsTo("GET", "/api/experiments/assignment").length;
        const errorPosts = requestsTo("POST", "/api/errors").length;
        await completeRun(page, "Add a floor to the scene");
        const runId = await latestRunId(projectId);
        expectPageError("not reported while off");
        await page.evaluate(() =>
          setTimeout(() => {
            throw new Error("not reported while off");
          }),
        );
        await rate(page);
        await eventually(() => hosted.inbox.feedback.some((rating) => rating.runId === runId), "the rating");
        assert.ok(!hosted.inbox.telemetry.some((summary) => summary.runId === runId));
        assert.equal(requestsTo("GET", "/api/experiments/assignment").length, assignments);
        assert.equal(requestsTo("POST", "/api/errors").length, errorPosts);
      } finally {
        await app.close();
        await servers.agent.call("/telemetry", { method: "PUT", body: JSON.stringify({ on: true }) });
      }
    },
  );
});
