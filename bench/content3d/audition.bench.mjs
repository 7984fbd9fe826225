// The model audition on the built page with the stand-in agent, opened from the Assets tab in
// Chromium (software WebGL): a 50 MB GLB of 1,500,000 triangles with four 2048 px textures and its
// Draco form, from the row's click to the first frame drawn (targets 2 s and 3 s); then 20 opens
// and closes of a Draco + KTX2 model, after which the decoder workers must be gone and the heap
// back within 5 MB of where it was after the first. The large models are made once and kept under
// .cache/content3d/. Each run also lists when the model's files were in the page, when its large
// pictures were uploaded and the page's longest task. Reports and exits 0 whatever the figures.   AUDITION_RUNS (3); AUDITION_PROFILE=1
// adds one profiled open of each large model and prints where the page's thread spent its time;
// AUDITION_TRACE=1 one traced open, its longest tasks printed and the trace kept under .cache/content3d/;
// AUDITION_GL (readback): the browser's graphics set-up (../support/webGlBrowser.mjs).
// Every run of a large model is followed, in the same browser, by the floor: a bare three.js page
// drawing the same model once with a default renderer, and again with antialiasing as the audition
// has it; the ratio of the audition to the floor is the figure that holds under a loaded machine.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import {
  createProject,
  machineNote,
  reportNote,
  reportTimes,
  requireBuiltPage,
  startWorld,
  summary,
} from "../page/measure.mjs";
import { openAssetsPage } from "./assetsPage.mjs";
import { texturedGrids } from "./glbModels.mjs";
import { printHeaviest, startProfile } from "../support/pageProfile.mjs";
import { floorProbe } from "./auditionFloor.mjs";
import { printLongestTasks, startTrace } from "../support/pageTrace.mjs";

const runs = Number(process.env.AUDITION_RUNS ?? 3);
const cycles = 20;
const heapSlackBytes = 5 * 1024 * 1024;
const cache = path.resolve(import.meta.dirname, "../../.cache/content3d");
const large = {
  triangles: 1_500_000,
  textures: 4,
  textureSize: 2048,
  grain: 2,
};

requireBuiltPage();

/** A model made by `texturedGrids`, read from the cache when it was made before. */
async function cachedModel(name, options) {
  const file = path.join(
    cache,
    `${name}-${Object.values(options).join("-")}.glb`,
  );
  if (!existsSync(file)) {
    const started = performance.now();
    const { glb } = await texturedGrids(options);
    mkdirSync(cache, { recursive: true });
    writeFileSync(file, glb);
    console.log(
      `  made ${path.basename(file)} in ${((performance.now() - started) / 1000).toFixed(1)} s`,
    );
  }
  return readFileSync(file);
}

const models = {
  "large.glb": await cachedModel("large", large),
  "large-draco.glb": await cachedModel("large-draco", {
    ...large,
    draco: true,
  }),
  "small.glb": (
    await texturedGrids({
      triangles: 2048,
      textureSize: 256,
      draco: true,
      ktx2: true,
    })
  ).glb,
};
const mb = (bytes) => `${(bytes / 1e6).toFixed(1)} MB`;
console.log(
  `audition: large.glb ${mb(models["large.glb"].length)}, large-draco.glb ${mb(models["large-draco.glb"].length)}`,
);

const world = await startWorld(async (agent) => {
  const id = await createProject(agent, "Models");
  const files = {};
  for (const [name, bytes] of Object.entries(models))
    files[`${id}/public/models/${name}`] = bytes;
  return { id, files };
});

const { page, browser } = await openAssetsPage(
  world,
  world.id,
  ["--enable-precise-memory-info"],
  process.env.AUDITION_GL ?? "readback",
);
try {
  console.log(machineNote());
  const cdp = await browser.context.newCDPSession(page);

  /**
   * Clicks the model's row and answers the time to the first draw after it, and when decoded. The
   * page is brought to the front first: the floor's page takes it, and a page behind it gets
   * about one animation frame a second.
   */
  const open = async (name) => {
    await page.bringToFront();
    return page.evaluate(async (name) => {
      const row = () =>
        document.querySelector(`button[title="public/models/${name}"]`);
      await window.__benchUntil(() => row(), performance.now(), 30_000);
      const start = performance.now();
      const drawsBefore = window.__benchDraws.length;
      const uploadsBefore = window.__benchUploads.length;
      window.__benchLongest = 0;
      row().click();
      // The status turns to decoding once the model's files are in the page.
      const filesIn = window
        .__benchUntil(
          () =>
            document.body.textContent.includes("Decoding model and textures") ||
            window.__benchDraws.length > drawsBefore,
          start,
          120_000,
        )
        .catch(() => null);
      const failed = () =>
        /This model could not be previewed: [^.]*\./.exec(
          document.body.textContent,
        )?.[0];
      // A draw changes nothing in the document: the condition is checked every 50 ms as well.
      await window.__benchUntil(
        () => window.__benchDraws.length > drawsBefore || failed(),
        start,
        120_000,
        50,
      );
      if (failed()) return { failed: failed() };
      const firstDraw = window.__benchDraws[drawsBefore] - start;
      // The frame is on screen once the browser has shown the next one.
      await new Promise((r) =>
        requestAnimationFrame(() => requestAnimationFrame(r)),
      );
      const uploads = window.__benchUploads
        .slice(uploadsBefore)
        .map((at) => at - start);
      const shown = performance.now() - start;
      const canvas = document.querySelector('canvas[aria-label^="Model preview."]');
      return {
        filesIn: (await filesIn)?.dom ?? NaN,
        firstDraw,
        shown,
        width: canvas?.width ?? 0,
        height: canvas?.height ?? 0,
        uploads,
        longest: window.__benchLongest,
      };
    }, name);
  };
  const close = async () => {
    await page.getByRole("button", { name: "Close asset preview" }).click();
    await page
      .locator('canvas[aria-label^="Model preview."]')
      .waitFor({ state: "detached" });
  };

  const floor = await floorProbe(browser, models);
  const stages = (times) =>
    Object.entries(times)
      .map(([stage, at]) => `${stage} ${at.toFixed(0)}`)
      .join(", ");
  for (const [name, target] of [
    ["large.glb", 2000],
    ["large-draco.glb", 3000],
  ]) {
    const firstFrame = [];
    const floors = [];
    const floorsAntialiased = [];
    for (let run = 0; run < runs; run++) {
      const outcome = await open(name);
      if (outcome.failed) throw new Error(`${name}: ${outcome.failed}`);
      firstFrame.push(outcome.shown);
      console.log(
        `  ${name} run ${run + 1}: files in ${outcome.filesIn.toFixed(0)} ms, first draw ${outcome.firstDraw.toFixed(0)} ms, shown ${outcome.shown.toFixed(0)} ms ` +
          `(${outcome.width} × ${outcome.height} px); ` +
          `large uploads at ${outcome.uploads.map((at) => at.toFixed(0)).join(", ") || "none"} ms; ` +
          `longest page task ${outcome.longest.toFixed(0)} ms`,
      );
      await close();
      for (const [antialias, into] of [
        [false, floors],
        [true, floorsAntialiased],
      ]) {
        const times = await floor.open(name, outcome.width, outcome.height, antialias);
        into.push(times.shown);
        console.log(
          `    floor${antialias ? " with antialiasing" : ""}: ${stages(times)} ms; ` +
            `audition/floor ${(outcome.shown / times.shown).toFixed(2)}`,
        );
      }
    }
    if (process.env.AUDITION_PROFILE === "1") {
      const profiler = await startProfile(page);
      const outcome = await open(name);
      const profile = await profiler.stop();
      if (outcome.failed) throw new Error(`${name}: ${outcome.failed}`);
      await close();
      const saved = path.join(cache, `${name}.cpuprofile`);
      writeFileSync(saved, JSON.stringify(profile));
      console.log(
        `  ${name} profiled (${saved}): shown ${outcome.shown.toFixed(0)} ms; the page's thread by own time:`,
      );
      printHeaviest(profile, 25);
      console.log("    and with what each called:");
      printHeaviest(profile, 40, { inclusive: true });
    }
    if (process.env.AUDITION_TRACE === "1") {
      const tracer = await startTrace(page);
      const outcome = await open(name);
      const events = await tracer.stop();
      await close();
      const file = path.join(cache, `${name}.trace.json`);
      console.log(`  ${name} traced (${file}): first draw ${outcome.firstDraw.toFixed(0)} ms, shown ${outcome.shown.toFixed(0)} ms`);
      printLongestTasks(events, { count: 4, file });
    }
    reportTimes(`${name} click to first frame`, firstFrame, target);
    reportNote(`floor (bare three.js page, default renderer)`, floors);
    reportNote(`floor with antialiasing`, floorsAntialiased);
    const median = (values) => summary(values).median;
    console.log(
      `  ${name} median audition/floor ${(median(firstFrame) / median(floors)).toFixed(2)}, ` +
        `/floor with antialiasing ${(median(firstFrame) / median(floorsAntialiased)).toFixed(2)}`,
    );
  }

  /** The page's heap after a full collection, and its workers. */
  const settled = async () => {
    for (let i = 0; i < 3; i++) await cdp.send("HeapProfiler.collectGarbage");
    const { usedSize } = await cdp.send("Runtime.getHeapUsage");
    return { heap: usedSize, workers: page.workers().length };
  };
  const opened = await open("small.glb");
  if (opened.failed) throw new Error(`small.glb: ${opened.failed}`);
  const workersOpen = page.workers().length;
  await close();
  const before = await settled();
  const cycleTimes = [];
  for (let cycle = 0; cycle < cycles; cycle++) {
    const outcome = await open("small.glb");
    if (outcome.failed) throw new Error(`small.glb: ${outcome.failed}`);
    cycleTimes.push(outcome.shown);
    await close();
  }
  const after = await settled();
  const grown = after.heap - before.heap;
  reportNote("small Draco + KTX2 model, click to first frame", cycleTimes);
  console.log(
    `${cycles} open/close cycles: workers while open ${workersOpen}, after the first close ${before.workers}, ` +
      `after ${cycles} ${after.workers}; heap ${mb(before.heap)} → ${mb(after.heap)} (${grown >= 0 ? "+" : ""}${(grown / 1e6).toFixed(2)} MB); ` +
      `target: workers returned and heap within 5 MB: ${after.workers <= before.workers && grown <= heapSlackBytes ? "met" : "MISSED"}`,
  );
  await floor.close();
} finally {
  await browser.close();
  await world.close();
}
