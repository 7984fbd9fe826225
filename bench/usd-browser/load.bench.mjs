// Whole loads in headless Chromium through the viewer, on the page built as the app builds it:
// a 1,000,000-triangle scene in 100 layers with 20 textures of 2048 px from loopback (time until it
// is in view, until its textures are done, and the page thread's longest task meanwhile); three.js's
// USD loader on a single-file form of it (time to its first frame); a 40-layer Hub scene at 50 ms a
// request, with and without sibling preloading (from the root's arrival until composition starts). Reports and exits 0
// whatever the figures.   USD_LOAD_RUNS (3); USD_LOAD_OURS_ONLY=1 leaves out three.js and the Hub chain;
// USD_LOAD_LONG_MS (1000): page tasks at least this long are listed. USD_LOAD_PROFILE=1 samples the
// page's thread; USD_LOAD_TRACE=1 traces it and lists what its three longest tasks were made of.
// USD_PAGE_MINIFY=0 builds the page unminified, so profiles name the functions.
// USD_BENCH_GL (composited): the browser's graphics set-up (bench/support/webGlBrowser.mjs); a frame
// counts as drawn once its graphics commands have run.
import {
  mkdirSync,
  mkdtempSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import path from "node:path";
import { startHub } from "../../standins/index.mjs";
import { median, verdict } from "../support/figures.mjs";
import { writeSceneTextures } from "./sceneTextures.mjs";
import { printHeaviest, startProfile } from "../support/pageProfile.mjs";
import { printLongestTasks, startTrace } from "../support/pageTrace.mjs";
import { launchBenchBrowser } from "../support/webGlBrowser.mjs";
import {
  buildTestPage,
  serveFolder,
  windowPolicy,
} from "../../app/e2e/usd/support.mjs";
import { texturedMaterial } from "./scene.mjs";

const root = path.resolve(import.meta.dirname, "../..");
const runs = Number(process.env.USD_LOAD_RUNS ?? 3);
const oursOnly = process.env.USD_LOAD_OURS_ONLY === "1";
const layerCount = 100;
const textureCount = 20;
const side = 51; // 2 × 50 × 50 = 5,000 triangles a mesh, two meshes a layer
const chainLength = 40;
const listedTaskMs = Number(process.env.USD_LOAD_LONG_MS ?? 1000);

function grid(name, x, z, look) {
  const points = [];
  const st = [];
  for (let j = 0; j < side; j++)
    for (let i = 0; i < side; i++) {
      points.push(
        `(${(x + i / (side - 1)).toFixed(3)}, ${(Math.sin(i * 0.3 + j * 0.2) * 0.05).toFixed(3)}, ${(z + j / (side - 1)).toFixed(3)})`,
      );
      st.push(
        `(${(i / (side - 1)).toFixed(3)}, ${(j / (side - 1)).toFixed(3)})`,
      );
    }
  const indices = [];
  for (let j = 0; j + 1 < side; j++)
    for (let i = 0; i + 1 < side; i++) {
      const a = j * side + i;
      indices.push(a, a + side, a + side + 1, a + 1);
    }
  return `    def Mesh "${name}"
    {
        int[] faceVertexCounts = [${new Array(indices.length / 4).fill(4).join(", ")}]
        int[] faceVertexIndices = [${indices.join(", ")}]
        point3f[] points = [${points.join(", ")}]
        texCoord2f[] primvars:st = [${st.join(", ")}] (
            interpolation = "vertex"
        )
        uniform token subdivisionScheme = "none"
        rel material:binding = </Looks/${look}>
    }
`;
}

const looks = () =>
  `def Scope "Looks"\n{\n${Array.from({ length: textureCount }, (_, k) => texturedMaterial(k)).join("")}}\n`;

const block = (i) =>
  `def Xform "L${i}"\n{\n${grid("A", (i % 10) * 2.2, Math.floor(i / 10) * 1.1, `M${(2 * i) % textureCount}`)}${grid("B", (i % 10) * 2.2 + 1.05, Math.floor(i / 10) * 1.1, `M${(2 * i + 1) % textureCount}`)}}\n`;

const head = (sublayers = []) =>
  `#usda 1.0\n(\n    metersPerUnit = 1\n    upAxis = "Y"\n${sublayers.length ? `    subLayers = [\n${sublayers.map((s) => `        @${s}@`).join(",\n")}\n    ]\n` : ""})\n\n`;

const work = mkdtempSync(path.join(tmpdir(), "usd-load-bench-"));
let browser;
let hub;
let files;
let pageServer;
let testPage;
try {
  const site = path.join(work, "site");
  mkdirSync(path.join(site, "layers"), { recursive: true });
  mkdirSync(path.join(site, "textures"), { recursive: true });
  writeSceneTextures(path.join(site, "textures"), textureCount);
  const layerNames = Array.from(
    { length: layerCount },
    (_, i) => `./layers/l${i}.usda`,
  );
  for (let i = 0; i < layerCount; i++)
    writeFileSync(path.join(site, layerNames[i]), head() + block(i));
  writeFileSync(path.join(site, "scene.usda"), head(layerNames) + looks());
  writeFileSync(
    path.join(site, "single.usda"),
    head() +
      looks() +
      Array.from({ length: layerCount }, (_, i) => block(i)).join(""),
  );
  symlinkSync(
    path.join(root, "app/node_modules/three"),
    path.join(site, "three"),
  );
  writeFileSync(
    path.join(site, "three.html"),
    '<!doctype html><meta charset="utf-8"><title>three.js USD</title>' +
      '<script type="importmap">{"imports":{"three":"./three/build/three.module.js"}}</script>\n',
  );

  // The Hub scene: a chain of layers, each naming the next; packaged (preloaded at once) or at the
  // repository's top (no siblings listed).
  const hubRoot = path.join(work, "hub");
  const chain = (folder, prefix) => {
    mkdirSync(path.join(folder, "layers"), { recursive: true });
    for (let i = 0; i < chainLength; i++) {
      const next = i + 1 < chainLength ? [`./c${i + 1}.usda`] : [];
      writeFileSync(
        path.join(folder, `layers/c${i}.usda`),
        `${head(next)}def Mesh "C${i}"\n{\n    int[] faceVertexCounts = [3]\n    int[] faceVertexIndices = [0, 1, 2]\n    point3f[] points = [(${i}, 0, 0), (${i + 1}, 0, 0), (${i}, 1, 0)]\n}\n`,
      );
    }
    writeFileSync(
      path.join(folder, `${prefix}root.usda`),
      head(["./layers/c0.usda"]),
    );
  };
  mkdirSync(path.join(hubRoot, "models/bench/packaged/scene"), {
    recursive: true,
  });
  writeFileSync(
    path.join(
      hubRoot,
      "models/bench/packaged/scene/com.nvidia.simready.packaging.json",
    ),
    "{}",
  );
  chain(path.join(hubRoot, "models/bench/packaged/scene"), "");
  mkdirSync(path.join(hubRoot, "models/bench/plain"), { recursive: true });
  chain(path.join(hubRoot, "models/bench/plain"), "");

  hub = await startHub({ root: hubRoot, delayMs: 50 });
  files = await serveFolder(site, { cors: true });
  testPage = await buildTestPage({ VITE_USD_HUB_ORIGINS: hub.url });
  pageServer = await serveFolder(testPage.dir, {
    policy: await windowPolicy(),
  });
  browser = await launchBenchBrowser();
  console.log(
    `usd load: ${layerCount} layers, ${layerCount * 2} meshes, ${layerCount * 2 * 2 * (side - 1) ** 2} triangles, ${textureCount} textures of 2048 px; ${runs} runs`,
  );
  console.log(`graphics: ${browser.setup}, ${browser.renderer}`);
  console.log(
    `machine: ${cpus().length} cores, load average ${loadavg()[0].toFixed(2)} at start (shared machine: figures vary)`,
  );

  const fresh = async (url) => {
    const page = await browser.context.newPage();
    page.on("pageerror", (error) =>
      console.error(`page error: ${error.message}`),
    );
    await page.goto(url);
    return page;
  };

  const ours = { view: [], textures: [], longest: [], threeFrame: [] };
  for (let run = 0; run < runs; run++) {
    const page = await fresh(`${pageServer.url}/e2e/usd/page/index.html`);
    await page.waitForFunction(() => window.usdReady === true);
    const profiler =
      process.env.USD_LOAD_PROFILE === "1"
        ? await startProfile(page)
        : undefined;
    const tracer =
      process.env.USD_LOAD_TRACE === "1" ? await startTrace(page) : undefined;
    const figures = await page.evaluate(
      async ([url, listedTaskMs]) => {
        let longest = 0;
        const long = [];
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) {
            longest = Math.max(longest, entry.duration);
            if (entry.duration >= listedTaskMs)
              long.push([entry.startTime, entry.duration]);
          }
        }).observe({ type: "longtask" });
        const viewer = window.usd.createViewer(document.getElementById("view"));
        const frame = () =>
          new Promise((resolve) =>
            requestAnimationFrame(() => requestAnimationFrame(resolve)),
          );
        // The viewer may hold a frame back until its shaders are compiled: count what it drew.
        let draws = 0;
        const render = viewer.renderer.render.bind(viewer.renderer);
        viewer.renderer.render = (...args) => {
          draws++;
          return render(...args);
        };
        // Answers when the frame was handed to the graphics process, resolving once it has run.
        const drawn = async () => {
          const before = draws;
          while (draws === before) await frame();
          const at = Math.round(performance.now() - start);
          await window.gpuDone(viewer.renderer.getContext());
          return at;
        };
        // When each stage first reported, from the start: where the time before the view goes.
        const stages = {};
        const start = performance.now();
        const since = () => Math.round(performance.now() - start);
        const result = await viewer.load(url, {
          onProgress: ({ stage, loaded, total }) => {
            stages[stage] ??= since();
            if (stage === "layers" && loaded === total)
              stages.layersIn = since();
            if (stage === "geometry" && loaded === total)
              stages.geometryIn = since();
          },
        });
        stages.scene = since();
        const drawsBefore = draws;
        stages.drawn = await drawn();
        const view = performance.now() - start;
        const complete = await result.complete;
        await drawn();
        const textures = performance.now() - start;
        await new Promise((resolve) => setTimeout(resolve, 100));
        return {
          drawsBefore,
          view,
          textures,
          longest,
          complete,
          stages,
          long: long.map(
            ([at, length]) => `${Math.round(at - start)}+${Math.round(length)}`,
          ),
          worker: result.info.stats,
          // Without the extension every new shader program is compiled on the page's thread.
          parallelCompile: viewer.renderer.extensions.has(
            "KHR_parallel_shader_compile",
          ),
          programs: viewer.renderer.info.programs?.length,
          meshes: result.info.meshes,
          triangles: result.info.triangles,
        };
      },
      [`${files.url}/scene.usda`, listedTaskMs],
    );
    ours.view.push(figures.view);
    ours.textures.push(figures.textures);
    ours.longest.push(figures.longest);
    if (run === 0)
      console.log(
        `  ours holds ${figures.meshes} meshes, ${figures.triangles} triangles, textures ${JSON.stringify(figures.complete)}; shader programs compiled off the page's thread: ${figures.parallelCompile ? "yes" : "no"}`,
      );
    console.log(
      `  run ${run + 1}: first report of each stage (ms from the start) ${JSON.stringify(figures.stages)}, in view ${figures.view.toFixed(0)}, textures done ${figures.textures.toFixed(0)}`,
    );
    // layersIn: the last layer in; geometryIn: the last geometry in; drawn: the first frame after the
    // scene was handed over, as it went to the graphics process (in view once that has run).
    console.log(
      `    frames drawn before the scene was handed over: ${figures.drawsBefore}`,
    );
    // The worker's own clock: a stage the page reports late (its thread busy) shows here at its
    // real length.
    const w = figures.worker ?? {};
    console.log(
      `    worker: start ${w.initMs?.toFixed(0)}, fetch ${w.fetchMs?.toFixed(0)}, parse ${w.parseMs?.toFixed(0)}, compose ${w.composeMs?.toFixed(0)}, scene handed over ${w.totalMs?.toFixed(0)} ms`,
    );
    console.log(
      `    shader programs at the end ${figures.programs}; page tasks of ${listedTaskMs} ms or more (start+length, ms from the start): ${figures.long.join(", ") || "none"}`,
    );
    if (profiler) printHeaviest(await profiler.stop());
    if (tracer)
      printLongestTasks(await tracer.stop(), {
        file: process.env.USD_LOAD_TRACE_FILE,
      });
    await page.close();
    if (oursOnly) continue;

    const threePage = await fresh(`${files.url}/three.html`);
    const three = await threePage
      .evaluate(async (base) => {
        const THREE = await import("three");
        const { USDLoader } = await import(
          `${base}/three/examples/jsm/loaders/USDLoader.js`
        );
        const canvas = document.createElement("canvas");
        canvas.width = 400;
        canvas.height = 300;
        document.body.append(canvas);
        const renderer = new THREE.WebGLRenderer({ canvas });
        const scene = new THREE.Scene();
        const camera = new THREE.PerspectiveCamera(40, 4 / 3, 0.01, 1000);
        camera.position.set(10, 10, 20);
        camera.lookAt(10, 0, 5);
        const start = performance.now();
        const group = await new USDLoader().loadAsync(`${base}/single.usda`);
        scene.add(group);
        renderer.render(scene, camera);
        await new Promise((resolve) =>
          requestAnimationFrame(() => requestAnimationFrame(resolve)),
        );
        let meshes = 0;
        group.traverse((o) => (meshes += o.isMesh ? 1 : 0));
        return { frame: performance.now() - start, meshes };
      }, files.url)
      .catch((error) => ({ error: String(error.message ?? error) }));
    if (three.error) console.log(`  three.js failed: ${three.error}`);
    else ours.threeFrame.push(three.frame);
    if (run === 0 && !three.error)
      console.log(`  three.js holds ${three.meshes} meshes`);
    await threePage.close();
  }

  const hubLayerPhase = { packaged: [], plain: [] };
  for (let run = 0; run < (oursOnly ? 0 : runs); run++)
    for (const [name, url] of [
      ["packaged", `${hub.url}/bench/packaged/resolve/main/scene/root.usda`],
      ["plain", `${hub.url}/bench/plain/resolve/main/root.usda`],
    ]) {
      const page = await fresh(`${pageServer.url}/e2e/usd/page/index.html`);
      await page.waitForFunction(() => window.usdReady === true);
      // From the root's arrival (the first layers progress) until composition starts: the same
      // pinning, listing and module start before it either way.
      const phase = await page.evaluate(async (u) => {
        let rootIn;
        let composing;
        const result = await window.usd.loadUsd(u, {
          onProgress: (p) => {
            if (p.stage === "layers" && rootIn === undefined)
              rootIn = performance.now();
            if (p.stage === "compose" && composing === undefined)
              composing = performance.now() - rootIn;
          },
        });
        return { composing, meshes: result.info.meshes };
      }, url);
      hubLayerPhase[name].push(phase.composing);
      await page.close();
    }

  const ms = (values) =>
    `median ${median(values).toFixed(0)} ms (best ${Math.min(...values).toFixed(0)})`;
  console.log(`\n1,000,000 triangles, 100 layers, 20 textures from loopback`);
  console.log(
    `  in view            ${ms(ours.view)}   target < 2000 ms: ${verdict(median(ours.view) < 2000)}`,
  );
  console.log(`  textures done      ${ms(ours.textures)}`);
  console.log(
    `  longest page task  median ${median(ours.longest).toFixed(0)} ms (worst ${Math.max(...ours.longest).toFixed(0)}; 0 means none over 50 ms)   target < 100 ms: ${verdict(Math.max(...ours.longest) < 100)}`,
  );
  if (ours.threeFrame.length) {
    console.log(
      `  three.js USDLoader, single file, to its first frame: ${ms(ours.threeFrame)}`,
    );
    console.log(
      `  ours first to a frame: ${verdict(median(ours.view) < median(ours.threeFrame))}`,
    );
  }
  if (!oursOnly) {
    console.log(
      `\n40-layer Hub chain at 50 ms a request: layer phase (root in to composition start)`,
    );
    console.log(`  with sibling preloading     ${ms(hubLayerPhase.packaged)}`);
    console.log(`  without (no siblings)       ${ms(hubLayerPhase.plain)}`);
    console.log(
      `  preloading at least halves the layer phase: ${verdict(median(hubLayerPhase.packaged) * 2 <= median(hubLayerPhase.plain))}`,
    );
  }
} finally {
  await browser?.close();
  await pageServer?.close();
  await files?.close();
  await hub?.close();
  await testPage?.remove();
  rmSync(work, { recursive: true, force: true });
}
