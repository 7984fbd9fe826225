// A 200 MB binary USD scene (about 4,000,000 triangles in 200 layers, 20 textures of 2048 px) in the
// still preview, opened from the Assets tab on the built page with the stand-in agent in Chromium
// (software WebGL): from the row's click to the first geometry drawn (target 3 s), to everything
// drawn with its textures (6 s), the page's longest task meanwhile (100 ms), the file list and the
// downloads, the worker's stages, and the time to the first geometry split into its shares;
// then the workspace on it through the agent's USD runtime to its first 64 objects (1.5 s) and the
// next 64 (150 ms).
// The scene is made once by the module's fixture tool and kept under .cache/content3d/.
// Reports and exits 0 whatever the figures.   USD_PREVIEW_RUNS (2); USD_PREVIEW_WORKSPACE=0 leaves
// the workspace out, USD_PREVIEW_STILL=0 the still preview; USD_PREVIEW_TRACE=1 traces the preview, lists what its longest tasks were made of
// and keeps each run's trace under .cache/content3d/;
// USD_BENCH_GL (composited): the browser's graphics set-up (../support/webGlBrowser.mjs).
import { randomBytes } from "node:crypto";
import { existsSync } from "node:fs";
import { copyFile, mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { startStandinAgent } from "../../app/e2e/support/index.mjs";
import {
  createProject,
  machineNote,
  pageDir,
  reportNote,
  reportTimes,
  requireBuiltPage,
  startPageServer,
} from "../page/measure.mjs";
import { printLongestTasks, startTrace } from "../support/pageTrace.mjs";
import { openAssetsPage } from "./assetsPage.mjs";
import { fixtureTool, largeUsdScene } from "./usdScene.mjs";

const runs = Number(process.env.USD_PREVIEW_RUNS ?? 2);
const graphics = process.env.USD_BENCH_GL ?? "composited";
const folder = path.resolve(import.meta.dirname, "../../.cache/content3d/usd-200mb");
const targets = { geometry: 3000, all: 6000, longest: 100, workspace: 1500, nextPage: 150 };
const usdRuntimeDir = path.resolve(import.meta.dirname, "../../build/usd/tools/runtime");

requireBuiltPage();
if (!existsSync(fixtureTool)) {
  console.log("build/usd/usd-fixtures is missing: build the USD module first (make build-usd-native).");
  process.exit(0);
}

const started = performance.now();
const scene = await largeUsdScene(folder, {
  layers: 200,
  trianglesPerLayer: 20_000,
  textures: 20,
  textureSize: 2048,
  grain: 8,
});
console.log(
  `usd preview: ${scene.files.length} files, ${(scene.bytes / 1e6).toFixed(1)} MB, ${scene.triangles} triangles ` +
    `(ready in ${((performance.now() - started) / 1000).toFixed(1)} s)`,
);
const base = "public/models/big";

/**
 * The time to the first geometry split into its shares (ms), from what the page saw and the
 * worker's own clock: the file list, the downloads, the worker's start (viewer made, worker up, first
 * layer in), the layers read and parsed (parse from the worker's sum, the rest its reads of the
 * downloaded files), composition and the first geometry read, and the first draw after it.
 */
function firstGeometrySplit({ downloads, stages, stats, firstGeometryMessage, geometry }) {
  const layers = stages.compose - stages.layers;
  const parse = Math.round(stats?.parseMs ?? 0);
  return {
    list: downloads.list,
    downloads: downloads.last - downloads.list,
    "worker start": stages.layers - downloads.last,
    "layer reads": layers - parse,
    parse,
    "compose and read": firstGeometryMessage - stages.compose,
    "first draw": Math.round(geometry) - firstGeometryMessage,
  };
}
// The agent with its USD runtime, which the workspace reads the scene through.
const server = await startPageServer(pageDir);
const projectsDir = await mkdtemp(path.join(tmpdir(), "quillmoor-bench-projects-"));
const token = randomBytes(32).toString("hex");
const agent = await startStandinAgent({ pageOrigin: server.origin, projectsDir, token, usdRuntimeDir });
const id = await createProject(agent, "Large scene");
for (const name of scene.files) {
  await mkdir(path.dirname(path.join(projectsDir, id, base, name)), { recursive: true });
  await copyFile(path.join(folder, name), path.join(projectsDir, id, base, name));
}
const world = { server, agent };
try {
  console.log(`graphics: ${graphics}`);
  console.log(machineNote());
  const figures = { geometry: [], all: [], longest: [] };
  const shares = {};
  const stillRuns = process.env.USD_PREVIEW_STILL === "0" ? 0 : runs;
  for (let run = 0; run < stillRuns; run++) {
    const { page, close } = await openAssetsPage(world, id, [], graphics);
    // The list draws only the rows in view: the search brings the scene's row up.
    await page.getByLabel("Find an asset").fill(scene.root);
    const tracer = process.env.USD_PREVIEW_TRACE === "1" ? await startTrace(page) : undefined;
    const outcome = await page.evaluate(
      async ({ row, textures }) => {
        const find = () => document.querySelector(`button[title="${row}"]`);
        await window.__benchUntil(find, performance.now(), 30_000);
        const seen = window.__benchWorker;
        window.__benchLongest = 0;
        // Every download of the load is timed: the file list and the scene's files.
        performance.setResourceTimingBufferSize(10_000);
        performance.clearResourceTimings();
        const start = performance.now();
        find().click();
        const failed = () => /This scene could not be shown: [^\n]*/.exec(document.body.textContent)?.[0];
        const drawsAfter = (at) => window.__benchDraws.find((t) => t > at);
        // Draws and the worker's messages change nothing in the document, which is all that
        // `__benchUntil` watches: these conditions are checked every 50 ms as well. The figures are
        // the recorded times of the draws, not the times the checks saw them.
        const until = (condition, timeoutMs) => window.__benchUntil(condition, start, timeoutMs, 50);
        await until(() => drawsAfter(start) || failed(), 300_000);
        if (failed()) return { failed: failed() };
        const geometry = drawsAfter(start) - start;
        // Everything: the worker done, every texture on the GPU, and a frame drawn after the last.
        const allDrawn = () =>
          seen.done && window.__benchUploads.length >= textures && drawsAfter(window.__benchUploads.at(-1));
        await until(allDrawn, 600_000).catch(() => undefined);
        const all = allDrawn() ? drawsAfter(window.__benchUploads.at(-1)) - start : null;
        // Frames: runs of draws with no pause of 8 ms or more between them.
        const frames = [];
        let previous = -Infinity;
        for (const t of window.__benchDraws) {
          if (t > start && t - previous >= 8) frames.push(Math.round(t - start));
          previous = t;
        }
        const stages = Object.fromEntries(
          Object.entries(seen.stages).map(([k, t]) => [k, Math.round(t - start)]),
        );
        const requests = performance.getEntriesByType("resource");
        const list = requests.find((entry) => entry.name.includes("/usd/files?"));
        const raw = requests.filter((entry) => entry.name.includes("/raw?"));
        const since = (t) => Math.round(t - start);
        const downloads = {
          list: list && since(list.responseEnd),
          files: raw.length,
          first: raw.length ? since(Math.min(...raw.map((entry) => entry.startTime))) : null,
          last: raw.length ? since(Math.max(...raw.map((entry) => entry.responseEnd))) : null,
        };
        return {
          downloads,
          geometry,
          all,
          longest: window.__benchLongest,
          stages,
          firstGeometryMessage: seen.geometry && Math.round(seen.geometry - start),
          done: seen.done && Math.round(seen.done - start),
          stats: seen.stats,
          textures: seen.textures,
          uploads: window.__benchUploads.length,
          frames,
          longTasks: window.__benchLongTasks
            .filter(([at, length]) => at >= start && length >= 250)
            .map(([at, length]) => `${Math.round(at - start)}+${Math.round(length)}`),
        };
      },
      { row: `${base}/${scene.root}`, textures: 20 },
    );
    if (tracer)
      printLongestTasks(await tracer.stop(), {
        count: 5,
        file: path.resolve(folder, `../usd-preview-${run + 1}.trace.json`),
      });
    await close();
    if (outcome.failed) {
      console.log(`  run ${run + 1}: ${outcome.failed}`);
      continue;
    }
    figures.geometry.push(outcome.geometry);
    if (outcome.all !== null) figures.all.push(outcome.all);
    figures.longest.push(outcome.longest);
    const w = outcome.stats ?? {};
    const split = firstGeometrySplit(outcome);
    for (const [share, value] of Object.entries(split)) (shares[share] ??= []).push(value);
    console.log(
      `  run ${run + 1}: first geometry drawn ${outcome.geometry.toFixed(0)} ms, all ${outcome.all?.toFixed(0) ?? "not within 600 s"} ms, longest task ${outcome.longest.toFixed(0)} ms\n` +
        `    page saw (ms from the click): file list ${outcome.downloads.list}, ${outcome.downloads.files} downloads from ${outcome.downloads.first} to ${outcome.downloads.last}, worker stages ${JSON.stringify(outcome.stages)}, first geometry message ${outcome.firstGeometryMessage}, worker done ${outcome.done}, textures ${outcome.textures}, uploads ${outcome.uploads}\n` +
        `    frames drawn ${outcome.frames.length} (ms from the click: ${outcome.frames.slice(0, 40).join(", ")}${outcome.frames.length > 40 ? ", …" : ""})\n` +
        `    page tasks of 250 ms or more (start+length): ${outcome.longTasks.join(", ") || "none"}\n` +
        `    worker's own clock (ms): start ${w.initMs?.toFixed(0)}, fetch ${w.fetchMs?.toFixed(0)}, parse ${w.parseMs?.toFixed(0)}, compose ${w.composeMs?.toFixed(0)}, scene handed over ${w.totalMs?.toFixed(0)}\n` +
        `    first geometry split (ms): ${Object.entries(split)
          .map(([share, value]) => `${share} ${value}`)
          .join(", ")}`,
    );
  }
  // The workspace: "Open scene" on the same row until its first 64 objects are listed, then
  // "More objects" until the next 64 are.
  const workspace = { open: [], next: [] };
  const workspaceRuns = process.env.USD_PREVIEW_WORKSPACE === "0" ? 0 : runs;
  for (let run = 0; run < workspaceRuns; run++) {
    const { page, close } = await openAssetsPage(world, id, [], graphics);
    // The list draws only the rows in view: the search brings the scene's row up.
    await page.getByLabel("Find an asset").fill(scene.root);
    const outcome = await page
      .evaluate(async (row) => {
        const find = () => document.querySelector(`button[title="${row}"]`);
        await window.__benchUntil(find, performance.now(), 30_000);
        find().click();
        const button = (scope, text) =>
          [...document.querySelectorAll(`${scope} button`)].find(
            (b) => b.textContent.trim() === text && !b.disabled,
          );
        await window.__benchUntil(() => button("body", "Open scene"), performance.now(), 30_000);
        const rows = () => document.querySelectorAll('section[aria-label="Objects"] li').length;
        const problem = () => document.querySelector('dialog [role="alert"]')?.textContent;
        let start = performance.now();
        button("body", "Open scene").click();
        // The objects are listed in the scene's edit panel.
        await window.__benchUntil(() => button("dialog header", "Edit scene"), start, 30_000);
        button("dialog header", "Edit scene").click();
        const opened = await window.__benchUntil(() => rows() >= 64 || problem(), start, 120_000);
        if (problem()) return { failed: problem() };
        const more = () => button('section[aria-label="Objects"]', "More objects");
        await window.__benchUntil(more, performance.now(), 30_000);
        start = performance.now();
        more().click();
        const next = await window.__benchUntil(() => rows() >= 128, start, 60_000);
        return { open: opened.frame, next: next.frame, rows: rows() };
      }, `${base}/${scene.root}`)
      .catch((error) => ({ failed: String(error.message ?? error) }));
    await close();
    if (outcome.failed) {
      console.log(`  workspace run ${run + 1}: ${outcome.failed}`);
      continue;
    }
    workspace.open.push(outcome.open);
    workspace.next.push(outcome.next);
    console.log(
      `  workspace run ${run + 1}: 64 objects ${outcome.open.toFixed(0)} ms, next 64 ${outcome.next.toFixed(0)} ms`,
    );
  }
  if (figures.geometry.length) reportTimes("first geometry drawn", figures.geometry, targets.geometry);
  if (figures.all.length) reportTimes("everything drawn with its textures", figures.all, targets.all);
  if (figures.longest.length) reportTimes("longest page task", figures.longest, targets.longest);
  if (stillRuns && !figures.geometry.length) console.log("no run drew the scene");
  if (figures.geometry.length) {
    console.log("first geometry split:");
    for (const [share, values] of Object.entries(shares)) reportNote(share, values);
  }
  if (workspace.open.length) {
    reportTimes("workspace to its first 64 objects", workspace.open, targets.workspace);
    reportTimes("workspace's next 64 objects", workspace.next, targets.nextPage);
  }
  console.log(machineNote());
} finally {
  await agent.close();
  await server.close();
  await rm(projectsDir, { recursive: true, force: true });
}
