// The project page's code pane: opening a 5,000-line file (target under 150 ms), switching
// between open files (under 50 ms), and saving 200 KB with Ctrl+S until the pane shows it saved
// (under 50 ms on loopback). The files are put in the project's folder on the agent's disk.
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

/** Clicks `path` in the Files list; answers the time until `marker` shows in the editor. */
function openFile(page, path, marker = firstLine(path)) {
  return page.evaluate(
    ({ path, marker }) => {
      const start = performance.now();
      const button = [...document.querySelectorAll('ul[aria-label="Files"] button')].find(
        (element) => element.title === path,
      );
      if (!button) throw new Error(`${path} is not in the Files list`);
      button.click();
      const shown = () =>
        document.querySelector('[data-testid="code-path"]')?.textContent === path &&
        document.querySelector('[data-testid="code-text"] .cm-content')?.textContent.includes(marker);
      return window.__benchUntil(shown, start);
    },
    { path, marker },
  );
}

/** Types a character into the open file, then times Ctrl+S until the pane shows it saved. */
async function saveOnce(page, path) {
  await page.locator(".cm-line").first().click();
  await page.keyboard.press("End");
  await page.keyboard.type("x");
  await page
    .getByTestId("code-path")
    .filter({ hasText: `${path} (unsaved)` })
    .waitFor();
  await page.evaluate((path) => {
    const saved = () =>
      document.querySelector('[data-testid="code-path"]')?.textContent === path &&
      ![...document.querySelectorAll("button")].some((button) => button.textContent === "Saving…");
    window.__benchSave = new Promise((resolve) => {
      const onKey = (event) => {
        if (!event.ctrlKey || event.key.toLowerCase() !== "s") return;
        window.removeEventListener("keydown", onKey, true);
        resolve(window.__benchUntil(saved, performance.now()));
      };
      window.addEventListener("keydown", onKey, true);
    });
  }, path);
  await page.keyboard.press("Control+s");
  const timing = await page.evaluate(() => window.__benchSave);
  const request = await page.evaluate(() => {
    const writes = performance.getEntriesByType("resource").filter((entry) => /\/file$/.test(entry.name));
    const last = writes.at(-1);
    return last ? last.responseEnd - last.startTime : NaN;
  });
  return { ...timing, request };
}

try {
  console.log(machineNote());
  const { page, close } = await openPage(world.server, world.agent, `/projects/${world.projectId}`);
  try {
    await launchGateGone(page);
    await page.locator(`ul[aria-label="Files"] button[title="${longPaths[0]}"]`).waitFor({ timeout: 30_000 });
    await page.waitForTimeout(500);

    // The first file also loads the editor's code.
    const first = await openFile(page, "src/main.js", "THREE");
    const opens = [];
    for (const path of longPaths) {
      opens.push(await openFile(page, path));
      await page.waitForTimeout(200);
    }
    const switchTimes = [];
    for (let run = 0; run < switches; run++) {
      switchTimes.push(await openFile(page, longPaths[run % 2 === 0 ? 0 : 1]));
      await page.waitForTimeout(100);
    }
    await openFile(page, dataPath);
    const saveTimes = [];
    for (let run = 0; run < saves; run++) saveTimes.push(await saveOnce(page, dataPath));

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
