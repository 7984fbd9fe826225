// The project page's code pane: opening a 5,000-line file (target under 150 ms), switching
// between open files (under 50 ms), and saving 200 KB with Ctrl+S until the pane shows it saved
// (under 50 ms on loopback). The files are put in the project's folder on the agent's disk.
// BENCH_PROFILE=1 prints where the page thread spends a switch and a save (build the page without
// minifying for readable names); BENCH_PROFILE=phases only its time by kind of work, which sampling
// does not inflate.
import {
  createProject,
  launchGateGone,
  machineNote,
  openPage,
  reportNote,
  reportTimes,
  requireBuiltPage,
  startWorld,
} from "./measure.mjs";
import { printWindows, startTrace } from "../support/pageTrace.mjs";

const openTargetMs = 150;
const switchTargetMs = 50;
const saveTargetMs = 50;
const longFiles = 5;
const longLines = 5_000;
const switches = 12;
const saves = 8;
const saveBytes = 200 * 1024;

requireBuiltPage();

const firstLine = (path) => `// ${path}: parts of the garden scene`;

/** A module of `lines` lines of scene code, its first line naming it. */
function sceneModule(path, lines) {
  const out = [firstLine(path), "import * as THREE from 'three';", ""];
  for (let i = 0; out.length < lines; i++) {
    out.push(
      `export const part${i} = new THREE.Mesh(new THREE.BoxGeometry(${(i % 7) + 1}, 1, 1), material(${i % 12}));`,
    );
  }
  return out.join("\n") + "\n";
}

/** A module of about `bytes` bytes. */
function dataModule(path, bytes) {
  const out = [firstLine(path), "export const points = ["];
  let size = out.join("\n").length;
  for (let i = 0; size < bytes - 4; i++) {
    const line = `  [${(i * 0.37).toFixed(2)}, ${(i * 0.11).toFixed(2)}, ${(i % 97) * 0.5}],`;
    out.push(line);
    size += line.length + 1;
  }
  out.push("];");
  return out.join("\n") + "\n";
}

const longPaths = Array.from({ length: longFiles }, (_, i) => `src/long-${i + 1}.js`);
const dataPath = "src/points.js";

const world = await startWorld(async (agent) => {
  const projectId = await createProject(agent, "Code garden");
  const files = {
    [`${projectId}/${dataPath}`]: dataModule(dataPath, saveBytes),
  };
  for (const path of longPaths) files[`${projectId}/${path}`] = sceneModule(path, longLines);
  return { projectId, files };
});

/**
 * Clicks `path` in the Files list; answers the time until `marker` shows in the editor. `mark`
 * names the trace marks at the click and after the next frame.
 */
function openFile(page, path, { marker = firstLine(path), mark = "open" } = {}) {
  return page.evaluate(
    async ({ path, marker, mark }) => {
      console.timeStamp(`${mark} from`);
      const start = performance.now();
      const button = [...document.querySelectorAll('ul[aria-label="Files"] button')].find(
        (element) => element.title === path,
      );
      if (!button) throw new Error(`${path} is not in the Files list`);
      button.click();
      const shown = () =>
        document.querySelector('[data-testid="code-path"]')?.textContent === path &&
        document.querySelector('[data-testid="code-text"] .cm-content')?.textContent.includes(marker);
      const timing = await window.__benchUntil(shown, start);
      console.timeStamp(`${mark} to`);
      return timing;
    },
    { path, marker, mark },
  );
}

/** Types a character into the open file, then times Ctrl+S until the pane shows it saved. */
async function saveOnce(page, path, mark) {
  await page.locator(".cm-line").first().click();
  await page.keyboard.press("End");
  await page.keyboard.type("x");
  await page
    .getByTestId("code-path")
    .filter({ hasText: `${path} (unsaved)` })
    .waitFor();
  await page.evaluate(
    ({ path, mark }) => {
      const saved = () =>
        document.querySelector('[data-testid="code-path"]')?.textContent === path &&
        ![...document.querySelectorAll("button")].some((button) => button.textContent === "Saving…");
      window.__benchSave = new Promise((resolve) => {
        const onKey = async (event) => {
          if (!event.ctrlKey || event.key.toLowerCase() !== "s") return;
          window.removeEventListener("keydown", onKey, true);
          console.timeStamp(`${mark} from`);
          const timing = await window.__benchUntil(saved, performance.now());
          console.timeStamp(`${mark} to`);
          resolve(timing);
        };
        window.addEventListener("keydown", onKey, true);
      });
    },
    { path, mark },
  );
  await page.keyboard.press("Control+s");
  const timing = await page.evaluate(() => window.__benchSave);
  const request = await page.evaluate(() => {
    const writes = performance.getEntriesByType("resource").filter((entry) => /\/file$/.test(entry.name));
    const last = writes.at(-1);
    return last ? last.responseEnd - last.startTime : NaN;
  });
  return { ...timing, request };
}

/**
 * Runs `step`; with BENCH_PROFILE set, under a trace that prints, for the windows of `step`'s marks
 * `${name} ${i} from` to `${name} ${i} to`, the page thread's time by kind of work and the
 * JavaScript functions it spent it in.
 */
async function profiled(page, name, step) {
  if (!process.env.BENCH_PROFILE) return step();
  const tracer = await startTrace(page, { samples: process.env.BENCH_PROFILE !== "phases" });
  const result = await step();
  const events = await tracer.stop();
  console.log(`  ${name}, from each start to its next frame:`);
  printWindows(events, name, process.env.BENCH_PROFILE === "phases" ? 0 : 30);
  return result;
}

try {
  console.log(machineNote());
  const { page, close } = await openPage(world.server, world.agent, `/projects/${world.projectId}`);
  try {
    await launchGateGone(page);
    await page.locator(`ul[aria-label="Files"] button[title="${longPaths[0]}"]`).waitFor({ timeout: 30_000 });
    await page.waitForTimeout(500);

    // The first file also loads the editor's code.
    const first = await openFile(page, "src/main.js", { marker: "THREE" });
    const opens = [];
    for (const path of longPaths) {
      opens.push(await openFile(page, path));
      await page.waitForTimeout(200);
    }
    const switchTimes = await profiled(page, "switches", async () => {
      const times = [];
      for (let run = 0; run < switches; run++) {
        times.push(await openFile(page, longPaths[run % 2 === 0 ? 0 : 1], { mark: `switches ${run}` }));
        await page.waitForTimeout(100);
      }
      return times;
    });
    await openFile(page, dataPath);
    const saveTimes = await profiled(page, "saves", async () => {
      const times = [];
      for (let run = 0; run < saves; run++) times.push(await saveOnce(page, dataPath, `saves ${run}`));
      return times;
    });

    console.log(
      `first file opened (the editor's code loads): ${first.dom.toFixed(1)} ms in the DOM, ` +
        `${first.frame.toFixed(1)} ms to the next frame`,
    );
    reportTimes(
      `open a ${longLines}-line file (next frame)`,
      opens.map((t) => t.frame),
      openTargetMs,
    );
    reportNote(
      "click → text in the editor",
      opens.map((t) => t.dom),
    );
    reportTimes(
      "switch between open files (next frame)",
      switchTimes.map((t) => t.frame),
      switchTargetMs,
    );
    reportNote(
      "click → text in the editor",
      switchTimes.map((t) => t.dom),
    );
    reportTimes(
      `save ${(saveBytes / 1024).toFixed(0)} KB: Ctrl+S → shown saved (next frame)`,
      saveTimes.map((t) => t.frame),
      saveTargetMs,
    );
    reportNote(
      "Ctrl+S → shown saved in the DOM",
      saveTimes.map((t) => t.dom),
    );
    reportNote(
      "the write request (request → response end)",
      saveTimes.map((t) => t.request),
    );
  } finally {
    await close();
  }
} finally {
  await world.close();
}
