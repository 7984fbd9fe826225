// The settings sections in the built page: the usage section with 10,000 runs and 2,000 crypto
// entries from entering it to the frame that shows both exports (target under 150 ms), and "Save and
// restart" of the projects folder with 20 projects to the new window's project list (under 5 s). The
// restart is what the shell does: the agent stops and starts again on its kept folder, and a new
// window opens on it.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { randomBytes } from "node:crypto";
import { performance } from "node:perf_hooks";
import {
  addFakeShell,
  launchBrowser,
  shellCalls,
  startStandinAgent,
} from "../../app/e2e/support/index.mjs";
import {
  createProject,
  installTimingHooks,
  launchGateGone,
  reportTimes,
  requireBuiltPage,
  startPageServer,
  pageDir,
  viewport,
} from "../page/measure.mjs";
import { machineNote } from "../support/figures.mjs";

requireBuiltPage();
const runs = 3;

const usageReport = {
  total: { costUsd: 123.45, input: 52_000_000, output: 9_000_000 },
  cacheHitRate: 0.41,
  byModel: Array.from({ length: 12 }, (_, i) => ({
    model: `model-${i}`,
    input: 4_000_000,
    output: 700_000,
    cacheHitRate: 0.4,
    costUsd: 10,
  })),
  runs: Array.from({ length: 10_000 }, (_, i) => ({
    runId: `run-${i}`,
    projectId: `p-${i % 40}`,
    engine: i % 2 ? "claude-code" : "pi",
    model: `model-${i % 12}`,
    createdAt: Date.UTC(2026, 0, 1) + i * 61_000,
    usage: {
      input: 1000 + i,
      output: 200 + i,
      cacheRead: i * 3,
      cacheWrite: i,
      costUsd: i / 997,
    },
  })),
  crypto: Array.from({ length: 2_000 }, (_, i) => ({
    at: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
    kind: i % 10 ? "inference" : "top-up",
    provider: i % 2 ? "venice" : "routstr",
    where: "node.routstr.example",
    asset: i % 2 ? "USDC" : "BTC",
    amount: (i / 1e6).toFixed(8),
    usd: i % 13 ? i / 100 : null,
    runId: `run-${i}`,
    projectId: `p-${i % 40}`,
  })),
};

async function openPage(server, agent, path, shell = {}) {
  const browser = await launchBrowser({ viewport });
  await addFakeShell(browser.context, { sidecar: agent.sidecar, ...shell });
  await browser.context.addInitScript(installTimingHooks);
  const page = await browser.context.newPage();
  await page.goto(`${server.origin}${path}`);
  await launchGateGone(page);
  return { page, browser };
}

async function usageFirstPaint(server, agent) {
  const { page, browser } = await openPage(server, agent, "/");
  try {
    await page.route(`${agent.url}/usage`, (route) =>
      route.fulfill({
        status: 200,
        contentType: "application/json",
        body: JSON.stringify(usageReport),
      }),
    );
    return await page.evaluate(async () => {
      const start = performance.now();
      history.pushState({}, "", "/settings?section=usage");
      dispatchEvent(new PopStateEvent("popstate", { state: history.state }));
      const texts = () =>
        [...document.querySelectorAll("button")].map((button) =>
          button.textContent.trim(),
        );
      const shown = () =>
        texts().includes("Save every run as CSV") &&
        texts().includes("Save as CSV");
      return (await window.__benchUntil(shown, start)).frame;
    });
  } finally {
    await browser.close();
  }
}

async function saveAndRestart(server) {
  const scratch = await mkdtemp(join(tmpdir(), "quillmoor-bench-restart-"));
  const options = {
    pageOrigin: server.origin,
    projectsDir: join(scratch, "projects"),
    configDir: join(scratch, "config"),
    token: randomBytes(32).toString("hex"),
  };
  let agent = await startStandinAgent(options);
  let window;
  try {
    for (let i = 0; i < 20; i++) await createProject(agent, `Project ${i}`);
    window = await openPage(server, agent, "/settings?section=projects", {
      openAnswers: [join(scratch, "moved")],
    });
    await window.page
      .getByRole("button", { name: "Choose another folder…" })
      .click();
    await window.page.getByText("New folder:").waitFor();
    const start = performance.now();
    await window.page.getByRole("button", { name: "Save and restart" }).click();
    while (
      !(await shellCalls(window.page)).some(
        (call) => call.cmd === "plugin:process|restart",
      )
    )
      await new Promise((done) => setTimeout(done, 10));
    await window.browser.close();
    await agent.close();
    agent = await startStandinAgent(options);
    window = await openPage(server, agent, "/");
    await window.page
      .getByRole("list", { name: "Projects" })
      .getByRole("link")
      .nth(19)
      .waitFor({ timeout: 30_000 });
    return performance.now() - start;
  } finally {
    await window?.browser.close();
    await agent.close();
    await rm(scratch, { recursive: true, force: true });
  }
}

const server = await startPageServer(pageDir);
const usageAgent = await startStandinAgent({ pageOrigin: server.origin });
const usage = [];
const restarts = [];
try {
  for (let run = 0; run < runs; run++)
    usage.push(await usageFirstPaint(server, usageAgent));
  for (let run = 0; run < 2; run++) restarts.push(await saveAndRestart(server));
} finally {
  await usageAgent.close();
  await server.close();
}
reportTimes(
  "usage section with 10,000 runs and 2,000 crypto entries painted",
  usage,
  150,
);
reportTimes(
  '"Save and restart" with 20 projects to the new window\'s list',
  restarts,
  5000,
);
console.log(machineNote());
