// What the page benchmarks share: the built page and the stand-in agent on loopback, a browser
// with the fake shell and in-page timing hooks, stored runs and project files put on the agent's
// disk, and the printed figures.
import { randomBytes } from "node:crypto";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import {
  addFakeShell,
  distDir,
  launchBrowser,
  startPageServer,
  startStandinAgent,
} from "../../app/e2e/support/index.mjs";
import { machineNote, summary } from "../support/figures.mjs";

export { distDir, machineNote, startPageServer, summary };

/** The built page measured: app/dist, or another build (BENCH_PAGE_DIST) to compare against. */
export const pageDir = process.env.BENCH_PAGE_DIST || distDir;

export const viewport = { width: 1440, height: 900 };

/** Exits with a note when the page has not been built. */
export function requireBuiltPage() {
  if (!existsSync(join(pageDir, "index.html"))) {
    console.log("app/dist is missing: build the page first (cd app && npm run build).");
    process.exit(0);
  }
}

const ms = (value) => `${value.toFixed(1)} ms`;

/**
 * Prints one figure: best and median of its runs, the target, and the ratio of the median to
 * the target (below 1 meets it).
 */
export function reportTimes(name, values, target, format = ms) {
  const { best, median, runs } = summary(values);
  console.log(
    `${name}: best ${format(best)}, median ${format(median)} (${runs} runs); ` +
      `target under ${format(target)}; median/target ${(median / target).toFixed(2)}`,
  );
}

/** Prints a figure measured once or without a target. */
export function reportNote(name, values, format = ms) {
  const { best, median, runs } = summary(values);
  console.log(`  ${name}: best ${format(best)}, median ${format(median)} (${runs} runs)`);
}

/**
 * Runs in the page before its scripts. `__benchUntil(condition, start, timeoutMs, pollMs)` resolves
 * once `condition()` holds, checking at every DOM change (and every `pollMs` when given, for what no
 * DOM change marks), with the time it first held and the time of the next frame after it (both from
 * `start`); it fails after `timeoutMs`. `__benchArrivals` records when each run event
 * message reached the page, before the page's own handler saw it.
 */
export function installTimingHooks() {
  window.__benchUntil = (condition, start = performance.now(), timeoutMs = 60_000, pollMs = 0) =>
    new Promise((resolve, reject) => {
      let done = false;
      const stop = () => {
        done = true;
        observer.disconnect();
        clearInterval(poll);
      };
      const timer = setTimeout(() => {
        stop();
        reject(new Error(`not reached within ${timeoutMs} ms: ${condition}`));
      }, timeoutMs);
      const check = () => {
        if (done || !condition()) return;
        stop();
        clearTimeout(timer);
        const dom = performance.now();
        requestAnimationFrame(() =>
          setTimeout(() =>
            resolve({
              dom: dom - start,
              frame: performance.now() - start,
              at: dom,
            }),
          ),
        );
      };
      const observer = new MutationObserver(check);
      const poll = pollMs > 0 ? setInterval(check, pollMs) : undefined;
      observer.observe(document, {
        subtree: true,
        childList: true,
        characterData: true,
        attributes: true,
      });
      check();
    });

  window.__benchArrivals = [];
  const NativeEventSource = window.EventSource;
  window.EventSource = class extends NativeEventSource {
    addEventListener(type, listener, options) {
      if (typeof listener !== "function") return super.addEventListener(type, listener, options);
      return super.addEventListener(
        type,
        (message) => {
          window.__benchArrivals.push({
            at: performance.now(),
            data: String(message.data),
          });
          return listener.call(this, message);
        },
        options,
      );
    }
  };
}

/**
 * A fresh browser with the fake shell pointing at `agent`, and one page on `path`. `watch` is a
 * further script run in the page before its own.
 */
export async function openPage(server, agent, path = "/", { watch } = {}) {
  const browser = await launchBrowser({ viewport });
  await addFakeShell(browser.context, { sidecar: agent.sidecar });
  await browser.context.addInitScript(installTimingHooks);
  if (watch) await browser.context.addInitScript(watch);
  const page = await browser.context.newPage();
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error));
  await page.goto(`${server.origin}${path}`);
  return {
    page,
    browser,
    async close() {
      await browser.close();
      if (pageErrors.length > 0) console.log(`  page errors: ${pageErrors.map(String).join("; ")}`);
    },
  };
}

/** Waits until the launch gate has left the page. */
export async function launchGateGone(page) {
  await page.getByText("Starting the agent…").waitFor({ state: "detached", timeout: 30_000 });
}

/**
 * The page server and a stand-in agent on a projects folder of our own, so that runs can be put
 * on its disk before it starts. `prepare(agent)` makes projects through the agent's interface
 * and answers what to write into the folder; the agent then restarts on it, as after a quit.
 */
export async function startWorld(prepare) {
  const server = await startPageServer(pageDir);
  const projectsDir = await mkdtemp(join(tmpdir(), "quillmoor-bench-projects-"));
  const token = randomBytes(32).toString("hex");
  const options = { pageOrigin: server.origin, projectsDir, token, speed: 20 };
  let agent = await startStandinAgent(options);
  let prepared;
  try {
    prepared = await prepare(agent);
  } finally {
    await agent.close();
  }
  for (const [path, content] of Object.entries(prepared.files ?? {})) {
    const target = join(projectsDir, path);
    await mkdir(dirname(target), { recursive: true });
    await writeFile(target, content);
  }
  agent = await startStandinAgent(options);
  return {
    server,
    agent,
    projectsDir,
    ...prepared,
    async close() {
      await agent.close();
      await server.close();
      await rm(projectsDir, { recursive: true, force: true });
    },
  };
}

/** Makes a project from a template through the agent; answers its id. */
export async function createProject(agent, name) {
  const project = await agent.call("/projects", {
    method: "POST",
    body: JSON.stringify({ name, template: "react-xr-developer" }),
  });
  return project.id;
}

/**
 * The files of a stored run in the agent's folder (its record and its event log), relative to
 * the projects folder.
 */
export function storedRunFiles({ id, projectId, prompt, state, script = "default", step = 0, events }) {
  const createdAt = events[0]?.ts ?? Date.now();
  const record = {
    id,
    projectId,
    prompt,
    createdAt,
    state,
    engine: "claude-code",
    model: "claude-sonnet",
    script,
    step,
    changes: [],
    ...(state === "completed" ? { finishedAt: events.at(-1)?.ts ?? createdAt } : {}),
  };
  const dir = `.quillmoor-agent/runs/${id}`;
  return {
    [`${dir}/run.json`]: JSON.stringify(record, null, 2),
    [`${dir}/events.jsonl`]: events.map((envelope) => JSON.stringify(envelope)).join("\n") + "\n",
  };
}
