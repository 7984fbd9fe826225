// The model audition on the built page with the stand-in agent, opened from the Assets tab in
// Chromium (software WebGL): a 50 MB GLB of 1,500,000 triangles with four 2048 px textures and its
// Draco form, from the row's click to the first frame drawn (targets 2 s and 3 s); then 20 opens
// and closes of a Draco + KTX2 model, after which the decoder workers must be gone and the heap
// back within 5 MB of where it was after the first. The large models are made once and kept under
// .cache/content3d/. Each run also lists when its large pictures were uploaded and the page's
// longest task. Reports and exits 0 whatever the figures.   AUDITION_RUNS (3); AUDITION_PROFILE=1
// adds one profiled open of each large model and prints where the page's thread spent its time.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import {
  createProject,
  machineNote,
  reportNote,
  reportTimes,
  requireBuiltPage,
  startWorld,
} from "../page/measure.mjs";
import { openAssetsPage } from "./assetsPage.mjs";
import { texturedGrids } from "./glbModels.mjs";
import { printHeaviest, startProfile } from "../support/pageProfile.mjs";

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

const { page, browser } = await openAssetsPage(world, world.id, [
  "--enable-precise-memory-info",
]);
try {
  console.log(machineNote());
  const cdp = await browser.context.newCDPSession(page);

  /** Clicks the model's row and answers the time to the first draw after it, and when decoded. */
  const open = (name) =>
    page.evaluate(async (name) => {
      const row = () =>
        document.querySelector(`button[title="public/models/${name}"]`);
      await window.__benchUntil(() => row(), performance.now(), 30_000);
      const start = performance.now();
      const drawsBefore = window.__benchDraws.length;
      const uploadsBefore = window.__benchUploads.length;
      window.__benchLongest = 0;
      row().click();
      const failed = () =>
        /This model could not be previewed: [^.]*\./.exec(
          document.body.textContent,
        )?.[0];
      await window.__benchUntil(
        () => window.__benchDraws.length > drawsBefore || failed(),
        start,
        120_000,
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
      return {
        firstDraw,
        shown: performance.now() - start,
        uploads,
        longest: window.__benchLongest,
      };
    }, name);
  const close = async () => {
    await page.getByRole("button", { name: "Close asset preview" }).click();
    await page
      .locator('canvas[aria-label^="Model preview."]')
      .waitFor({ state: "detached" });
  };

  for (const [name, target] of [
    ["large.glb", 2000],
    ["large-draco.glb", 3000],
  ]) {
    const firstFrame = [];
    for (let run = 0; run < runs; run++) {
      const outcome = await open(name);
      if (outcome.failed) throw new Error(`${name}: ${outcome.failed}`);
      firstFrame.push(outcome.shown);
      console.log(
        `  ${name} run ${run + 1}: first draw ${outcome.firstDraw.toFixed(0)} ms, shown ${outcome.shown.toFixed(0)} ms; ` +
          `large uploads at ${outcome.uploads.map((at) => at.toFixed(0)).join(", ") || "none"} ms; ` +
          `longest page task ${outcome.longest.toFixed(0)} ms`,
      );
      await close();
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
    reportTimes(`${name} click to first frame`, firstFrame, target);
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
} finally {
  await browser.close();
  await world.close();
}
