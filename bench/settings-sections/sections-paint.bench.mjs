// The settings sections in the built page: the usage section with 10,000 runs and 2,000 crypto
// entries from entering it to the frame that shows both exports (target under 150 ms), and "Save and
// restart" of the projects folder with 20 projects to the new window's project list (under 5 s). The
// restart is what the shell does: the agent stops and starts again on its kept folder, and a new
// window opens on it. Each figure is followed by its parts: the agent's answer or the save, the
// restart, and the page's own share.
import { writeFileSync } from "node:fs";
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
  reportNote,
  reportTimes,
  requireBuiltPage,
  startWorld,
  storedRunFiles,
  viewport,
} from "../page/measure.mjs";
import { machineNote } from "../support/figures.mjs";
import {
  printLongestTasks,
  printPhases,
  startTrace,
} from "../support/pageTrace.mjs";

requireBuiltPage();
const runs = 3;
// "usage" or "restart" measures only that one; "profile" prints where the page's time went while
// the usage section painted (best read against an unminified build, BENCH_PAGE_DIST), and "trace"
// what the page thread's longest tasks were made of: parsing, scripts, style, layout and paint.
const only = process.argv[2];

const projectsOnRecord = 40;
const models = 12;
const cryptoRuns = 1_800;
const topUps = 200;

/**
 * The agent's record behind the usage answer: 10,000 finished runs, each with its usage event, of
 * which 1,800 were paid in crypto, and 200 balances filled: 2,000 crypto entries in all. The agent
 * answers from it over its own port, as it does for the page in the window.
 */
function usageRecordFiles() {
  const files = {};
  const paid = {};
  for (let i = 0; i < 10_000; i++) {
    const id = `run-${String(i).padStart(5, "0")}`;
    const ts = Date.UTC(2026, 0, 1) + i * 61_000;
    const usage = {
      input: 1000 + i,
      output: 200 + i,
      cacheRead: i * 3,
      cacheWrite: i,
      costUsd: i / 997,
    };
    const run = storedRunFiles({
      id,
      projectId: `p-${i % projectsOnRecord}`,
      prompt: "Make it so",
      state: "completed",
      events: [
        { runId: id, seq: 0, ts, event: { type: "usage", usage } },
        {
          runId: id,
          seq: 1,
          ts: ts + 1000,
          event: { type: "run_state", state: "completed" },
        },
      ],
    });
    const recordPath = `.quillmoor-agent/runs/${id}/run.json`;
    run[recordPath] = JSON.stringify({
      ...JSON.parse(run[recordPath]),
      engine: i % 2 ? "claude-code" : "pi",
      model: `model-${i % models}`,
    });
    Object.assign(files, run);
    if (i < cryptoRuns) paid[id] = i % 2 ? "venice-wallet" : "routstr";
  }
  files[".quillmoor-agent/crypto-runs.json"] = JSON.stringify(paid);
  files[".quillmoor-agent/crypto-top-ups.json"] = JSON.stringify(
    Array.from({ length: topUps }, (_, i) => ({
      at: new Date(Date.UTC(2026, 0, 1) + i * 3_600_000).toISOString(),
      kind: "top-up",
      provider: i % 2 ? "venice" : "routstr",
      where: i % 2 ? "Venice wallet" : "node.routstr.example",
      asset: i % 2 ? "USDC" : "BTC",
      amount: i % 2 ? "25.00" : "0.00050000",
      usd: i % 13 ? 25 : null,
    })),
  );
  return files;
}

async function openPage(server, agent, path, shell = {}) {
  const browser = await launchBrowser({ viewport });
  await addFakeShell(browser.context, { sidecar: agent.sidecar, ...shell });
  await browser.context.addInitScript(installTimingHooks);
  const page = await browser.context.newPage();
  await page.goto(`${server.origin}${path}`);
  await launchGateGone(page);
  return { page, browser };
}

async function usageFirstPaint(
  server,
  agent,
  { profile = false, trace = false } = {},
) {
  const { page, browser } = await openPage(server, agent, "/");
  try {
    // A person reads the home screen a moment before reaching for Settings: the clock starts once
    // the page has been shown for a second and is idle, as it is by the time of a click.
    await page.waitForTimeout(1_000);
    await page.evaluate(
      () => new Promise((done) => requestIdleCallback(() => done())),
    );
    const cdp = profile ? await browser.context.newCDPSession(page) : undefined;
    const tracing = trace ? await startTrace(page) : undefined;
    if (cdp) {
      await cdp.send("Profiler.enable");
      await cdp.send("Profiler.setSamplingInterval", { interval: 100 });
      await cdp.send("Profiler.start");
    }
    const paint = await page.evaluate(async () => {
      const start = performance.now();
      console.timeStamp("usage entered");
      history.pushState({}, "", "/settings?section=usage");
      dispatchEvent(new PopStateEvent("popstate", { state: history.state }));
      const texts = () =>
        [...document.querySelectorAll("button")].map((button) =>
          button.textContent.trim(),
        );
      // The crypto panel shows as the report arrives; the runs panel waits for "…" to fade out.
      const crypto = window.__benchUntil(
        () => texts().includes("Save as CSV"),
        start,
      );
      const shown = () =>
        texts().includes("Save every run as CSV") &&
        texts().includes("Save as CSV");
      const both = await window.__benchUntil(shown, start);
      console.timeStamp("usage painted");
      // When the agent's answer had fully arrived: what came after it is the page's own reading and
      // rendering.
      const answer = performance
        .getEntriesByType("resource")
        .find(
          (entry) =>
            new URL(entry.name).pathname === "/usage" &&
            entry.startTime >= start,
        );
      return {
        frame: both.frame,
        swapWait: both.dom - (await crypto).dom,
        asked: answer ? answer.startTime - start : NaN,
        answered: answer ? answer.responseEnd - start : NaN,
      };
    });
    if (cdp) paint.profile = (await cdp.send("Profiler.stop")).profile;
    if (cdp && process.env.BENCH_PROFILE_FILE)
      writeFileSync(
        process.env.BENCH_PROFILE_FILE,
        JSON.stringify(paint.profile),
      );
    if (tracing) paint.trace = await tracing.stop();
    return paint;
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
    const saved = performance.now();
    await window.browser.close();
    await agent.close();
    agent = await startStandinAgent(options);
    const agentUp = performance.now();
    window = await openPage(server, agent, "/");
    await window.page
      .getByRole("list", { name: "Projects" })
      .getByRole("link")
      .nth(19)
      .waitFor({ timeout: 30_000 });
    const end = performance.now();
    return {
      total: end - start,
      saved: saved - start,
      restarted: agentUp - saved,
      window: end - agentUp,
    };
  } finally {
    await window?.browser.close();
    await agent.close();
    await rm(scratch, { recursive: true, force: true });
  }
}

const world = await startWorld(async () => ({ files: usageRecordFiles() }));
const { server } = world;
const answer = await world.agent.call("/usage");
if (
  answer.runs.length !== 10_000 ||
  answer.crypto.length !== cryptoRuns + topUps
)
  throw new Error(
    `the agent's record holds ${answer.runs.length} runs, ${answer.crypto.length} crypto entries`,
  );
/** The functions that took the most of a CPU profile's time by themselves, with their share. */
function printSelfTimes(profile, top = 25) {
  const byNode = new Map(profile.nodes.map((node) => [node.id, node]));
  const self = new Map();
  profile.samples.forEach((id, i) => {
    const { functionName, url, lineNumber } = byNode.get(id).callFrame;
    const name = `${functionName || "(anonymous)"} ${url.split("/").pop()}:${lineNumber + 1}`;
    self.set(name, (self.get(name) ?? 0) + profile.timeDeltas[i] / 1000);
  });
  const total = [...self.values()].reduce((sum, ms) => sum + ms, 0);
  console.log(`page profile over ${total.toFixed(1)} ms:`);
  for (const [name, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, top))
    console.log(`  ${ms.toFixed(1).padStart(7)} ms  ${name}`);
}

const usage = [];
const restarts = [];
try {
  if (only === "profile") {
    const paint = await usageFirstPaint(server, world.agent, { profile: true });
    console.log(
      `painted at ${paint.frame.toFixed(1)} ms, answer arrived at ${paint.answered.toFixed(1)} ms`,
    );
    printSelfTimes(paint.profile);
  } else if (only === "trace") {
    const paint = await usageFirstPaint(server, world.agent, { trace: true });
    console.log(
      `painted at ${paint.frame.toFixed(1)} ms, answer arrived at ${paint.answered.toFixed(1)} ms`,
    );
    printPhases(paint.trace, "usage entered", "usage painted");
    printLongestTasks(paint.trace, {
      count: 4,
      file: process.env.BENCH_TRACE_FILE,
    });
  } else if (only !== "restart")
    for (let run = 0; run < runs; run++)
      usage.push(await usageFirstPaint(server, world.agent));
  if (only !== "usage" && only !== "profile" && only !== "trace")
    for (let run = 0; run < 2; run++)
      restarts.push(await saveAndRestart(server));
} finally {
  await world.close();
}
/** The parts of a figure, each named and read from every measured run. */
function reportParts(measured, parts) {
  for (const [name, part] of parts)
    reportNote(`of it, ${name}`, measured.map(part));
}

if (usage.length > 0) {
  reportTimes(
    "usage section with 10,000 runs and 2,000 crypto entries painted",
    usage.map((paint) => paint.frame),
    150,
  );
  reportParts(usage, [
    ["the usage request started", (paint) => paint.asked],
    ["the agent's answer fully arrived", (paint) => paint.answered],
    [
      "the page's reading and rendering after the answer",
      (paint) => paint.frame - paint.answered,
    ],
    [
      'the runs panel after the crypto panel (the "…" fading out first)',
      (paint) => paint.swapWait,
    ],
  ]);
}
if (restarts.length > 0) {
  reportTimes(
    '"Save and restart" with 20 projects to the new window\'s list',
    restarts.map((restart) => restart.total),
    5000,
  );
  reportParts(restarts, [
    ["the projects moved and the restart asked", (restart) => restart.saved],
    [
      "the window closed and the agent started again",
      (restart) => restart.restarted,
    ],
    [
      "the new window to its project list (its launch gate included)",
      (restart) => restart.window,
    ],
  ]);
}
console.log(machineNote());
