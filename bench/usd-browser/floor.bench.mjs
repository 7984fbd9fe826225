// The renderer's floor under the viewer's load benchmark: the same million triangles (200 grids of
// 51 × 51 points, two a layer's place) and 20 textures of 2048 px decoded at 1024 px as the worker
// decodes them by default, prebuilt on the page and drawn by a bare three.js renderer set up as the
// viewer sets it up (antialiasing, sRGB, neutral tone mapping, the same lights and view size), in
// the same headless Chromium. No worker, no loader, no USD: what is left is the renderer's own time.
// Times to the first frame of the geometry, to the frame with every texture, one redraw of the
// unchanged scene (each until the graphics commands have run), and the page thread's longest task;
// the same without antialiasing for comparison. Reports and exits 0.   USD_FLOOR_RUNS (3);
// USD_BENCH_GL (composited): the browser's graphics set-up (bench/support/webGlBrowser.mjs).
import {
  mkdirSync,
  mkdtempSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import path from "node:path";
import { median } from "../support/figures.mjs";
import { writeSceneTextures } from "./sceneTextures.mjs";
import { launchBenchBrowser } from "../support/webGlBrowser.mjs";
import { serveFolder } from "../../app/e2e/usd/support.mjs";

const root = path.resolve(import.meta.dirname, "../..");
const runs = Number(process.env.USD_FLOOR_RUNS ?? 3);
const textureCount = 20;
// The worker's default longest texture side.
const textureSize = 1024;

const work = mkdtempSync(path.join(tmpdir(), "usd-floor-bench-"));
let browser;
let files;
try {
  mkdirSync(path.join(work, "textures"));
  writeSceneTextures(path.join(work, "textures"), textureCount);
  symlinkSync(
    path.join(root, "app/node_modules/three"),
    path.join(work, "three"),
  );
  writeFileSync(
    path.join(work, "floor.html"),
    '<!doctype html><meta charset="utf-8"><title>floor</title>' +
      '<script type="importmap">{"imports":{"three":"./three/build/three.module.js"}}</script>' +
      '<body style="margin:0"><div id="view" style="width:400px;height:300px"></div>\n',
  );
  files = await serveFolder(work);
  browser = await launchBenchBrowser();
  console.log(
    `usd floor: 200 meshes, 1,000,000 triangles, ${textureCount} textures of 2048 px at ${textureSize}, bare three.js; ${runs} runs`,
  );
  console.log(`graphics: ${browser.setup}, ${browser.renderer}`);
  console.log(
    `machine: ${cpus().length} cores, load average ${loadavg()[0].toFixed(2)} at start (shared machine: figures vary)`,
  );

  const figures = {};
  for (let run = 0; run < runs; run++)
    for (const antialias of [true, false]) {
      const page = await browser.context.newPage();
      page.on("pageerror", (error) =>
        console.error(`page error: ${error.message}`),
      );
      await page.goto(`${files.url}/floor.html`);
      const f = await page.evaluate(
        async ([antialias, textureCount, textureSize]) => {
          const THREE = await import("three");
          let longest = 0;
          new PerformanceObserver((list) => {
            for (const entry of list.getEntries())
              longest = Math.max(longest, entry.duration);
          }).observe({ type: "longtask" });
          let gl;
          const frame = async () => {
            await new Promise((resolve) =>
              requestAnimationFrame(() => requestAnimationFrame(resolve)),
            );
            if (gl) await window.gpuDone(gl);
          };
          // Decoded ahead, as the worker hands them over: decoding is not the renderer's time.
          const bitmaps = await Promise.all(
            Array.from({ length: textureCount }, async (_, k) =>
              createImageBitmap(
                await (await fetch(`./textures/t${k}.png`)).blob(),
                {
                  imageOrientation: "flipY",
                  premultiplyAlpha: "none",
                  colorSpaceConversion: "none",
                  resizeWidth: textureSize,
                  resizeHeight: textureSize,
                  resizeQuality: "high",
                },
              ),
            ),
          );
          const side = 51;
          const geometries = [];
          for (let i = 0; i < 100; i++)
            for (const shift of [0, 1.05]) {
              const x0 = (i % 10) * 2.2 + shift;
              const z0 = Math.floor(i / 10) * 1.1;
              const position = new Float32Array(side * side * 3);
              const uv = new Float32Array(side * side * 2);
              for (let j = 0; j < side; j++)
                for (let k = 0; k < side; k++) {
                  const v = j * side + k;
                  position.set(
                    [
                      x0 + k / (side - 1),
                      Math.sin(k * 0.3 + j * 0.2) * 0.05,
                      z0 + j / (side - 1),
                    ],
                    v * 3,
                  );
                  uv.set([k / (side - 1), j / (side - 1)], v * 2);
                }
              const index = new Uint32Array((side - 1) * (side - 1) * 6);
              let n = 0;
              for (let j = 0; j + 1 < side; j++)
                for (let k = 0; k + 1 < side; k++) {
                  const a = j * side + k;
                  index.set(
                    [a, a + side, a + side + 1, a, a + side + 1, a + 1],
                    n,
                  );
                  n += 6;
                }
              const geometry = new THREE.BufferGeometry();
              geometry.setAttribute(
                "position",
                new THREE.BufferAttribute(position, 3),
              );
              geometry.setAttribute("uv", new THREE.BufferAttribute(uv, 2));
              geometry.setIndex(new THREE.BufferAttribute(index, 1));
              geometry.computeVertexNormals();
              geometry.computeBoundingBox();
              geometry.computeBoundingSphere();
              geometries.push(geometry);
            }
          const container = document.getElementById("view");
          const canvas = document.createElement("canvas");
          canvas.style.display = "block";
          container.append(canvas);
          const renderer = new THREE.WebGLRenderer({
            canvas,
            antialias,
            alpha: true,
          });
          gl = renderer.getContext();
          renderer.setPixelRatio(Math.min(devicePixelRatio || 1, 2));
          renderer.outputColorSpace = THREE.SRGBColorSpace;
          renderer.toneMapping = THREE.NeutralToneMapping;
          renderer.setSize(400, 300, false);
          const scene = new THREE.Scene();
          scene.add(new THREE.HemisphereLight(0xffffff, 0x444444, 0.6));
          const sun = new THREE.DirectionalLight(0xffffff, 1.2);
          sun.position.set(3, 5, 4);
          scene.add(sun);
          const camera = new THREE.PerspectiveCamera(40, 4 / 3, 0.01, 1000);
          camera.position.set(28, 14, 27);
          camera.lookAt(10.5, 0, 5.5);
          const materials = Array.from(
            { length: textureCount },
            () =>
              new THREE.MeshStandardMaterial({
                color: new THREE.Color(0.18, 0.18, 0.18),
              }),
          );
          geometries.forEach((geometry, i) => {
            const mesh = new THREE.Mesh(geometry, materials[i % textureCount]);
            mesh.matrixAutoUpdate = false;
            scene.add(mesh);
          });
          await frame();
          const start = performance.now();
          renderer.render(scene, camera);
          await frame();
          const view = performance.now() - start;
          const texturesAt = performance.now();
          materials.forEach((material, k) => {
            const texture = new THREE.Texture(bitmaps[k]);
            texture.flipY = false;
            texture.anisotropy = 4;
            texture.colorSpace = THREE.SRGBColorSpace;
            texture.needsUpdate = true;
            material.map = texture;
            material.color.set(0xffffff);
            material.needsUpdate = true;
          });
          renderer.render(scene, camera);
          await frame();
          const textures = performance.now() - texturesAt;
          const redrawAt = performance.now();
          renderer.render(scene, camera);
          await frame();
          const redraw = performance.now() - redrawAt;
          await new Promise((resolve) => setTimeout(resolve, 100));
          return { view, textures, redraw, longest };
        },
        [antialias, textureCount, textureSize],
      );
      const key = antialias ? "antialiased" : "aliased";
      figures[key] ??= { view: [], textures: [], redraw: [], longest: [] };
      for (const name of Object.keys(f)) figures[key][name].push(f[name]);
      console.log(
        `  run ${run + 1} ${key}: first frame ${f.view.toFixed(0)} ms, textured frame ${f.textures.toFixed(0)} ms, redraw ${f.redraw.toFixed(0)} ms, longest task ${f.longest.toFixed(0)} ms`,
      );
      await page.close();
    }
  const ms = (values) =>
    `median ${median(values).toFixed(0)} ms (best ${Math.min(...values).toFixed(0)})`;
  for (const [key, f] of Object.entries(figures)) {
    console.log(`\nbare three.js, ${key}`);
    console.log(`  first frame of the geometry   ${ms(f.view)}`);
    console.log(`  frame with every texture      ${ms(f.textures)}`);
    console.log(`  one redraw                    ${ms(f.redraw)}`);
    console.log(`  longest page task             ${ms(f.longest)}`);
  }
} finally {
  await browser?.close();
  await files?.close();
  rmSync(work, { recursive: true, force: true });
}
