// The USD viewer in Chromium (WebGL by SwiftShader), on a test page built with the app's Vite
// configuration and served from loopback under the window's security policy.
/* global AbortController, AbortSignal, createImageBitmap, HTMLCanvasElement -- in the page */
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startHub } from "../../../standins/index.mjs";
import { animationFrames, eventually, screenshot } from "../support/index.mjs";
import {
  buildTestPage,
  checkerPng,
  closedPort,
  jpegHeader,
  launchWebGlBrowser,
  pngHeader,
  serveFolder,
  windowPolicy,
} from "./support.mjs";

const timeout = 120_000;
const work = mkdtempSync(join(tmpdir(), "usd-e2e-"));

function put(file, content) {
  mkdirSync(dirname(join(work, file)), { recursive: true });
  writeFileSync(join(work, file), content);
}

const header = (sublayers = []) =>
  `#usda 1.0\n(\n    metersPerUnit = 1\n${sublayers.length ? `    subLayers = [${sublayers.map((s) => `@${s}@`).join(", ")}]\n` : ""})\n\n`;

function material(name, texture) {
  return `    def Material "${name}"
    {
        token outputs:surface.connect = </Looks/${name}/Surface.outputs:surface>
        def Shader "Surface"
        {
            uniform token info:id = "UsdPreviewSurface"
            color3f inputs:diffuseColor.connect = </Looks/${name}/Albedo.outputs:rgb>
            token outputs:surface
        }
        def Shader "Albedo"
        {
            uniform token info:id = "UsdUVTexture"
            asset inputs:file = @${texture}@
            float3 outputs:rgb
        }
    }
`;
}

function quad(name, look, x = 0, size = 1) {
  const s = size;
  return `def Mesh "${name}"
{
    int[] faceVertexCounts = [4]
    int[] faceVertexIndices = [0, 1, 2, 3]
    point3f[] points = [(${x}, 0, 0), (${x + s}, 0, 0), (${x + s}, ${s}, 0), (${x}, ${s}, 0)]
    texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1)] (
        interpolation = "vertex"
    )
    ${look ? `rel material:binding = </Looks/${look}>` : ""}
}
`;
}

/** A fan of `triangles` triangles around (x, 0, 0). */
function fan(name, triangles, x) {
  const points = Array.from({ length: triangles + 2 }, (_, i) => {
    const a = (i / (triangles + 2)) * Math.PI * 2;
    return `(${(x + Math.cos(a)).toFixed(4)}, ${Math.sin(a).toFixed(4)}, 0)`;
  });
  const indices = Array.from({ length: triangles }, (_, i) => `0, ${i + 1}, ${i + 2}`);
  return `def Mesh "${name}"
{
    int[] faceVertexCounts = [${new Array(triangles).fill(3).join(", ")}]
    int[] faceVertexIndices = [${indices.join(", ")}]
    point3f[] points = [${points.join(", ")}]
}
`;
}

const textured = (texture) =>
  `${header()}def Scope "Looks"\n{\n${material("Wood", texture)}}\n\n${quad("Quad", "Wood")}`;

let hub;
let files;
let pageServer;
let testPage;
let browser;

before(async () => {
  put("web/textured.usda", textured("./wood.png"));
  put("web/wood.png", checkerPng(4000, 2000, 8));
  put(
    "web/limits.usda",
    `${header()}def Scope "Looks"\n{\n${material("Wide", "./wide.png")}${material("Huge", "./huge.jpg")}}\n\n${quad("A", "Wide")}${quad("B", "Huge", 2)}`,
  );
  put("web/wide.png", pngHeader(20_000, 100));
  put("web/huge.jpg", jpegHeader(9_000, 9_000));
  put("web/budget.usda", `${header()}${quad("Small", undefined, 0, 1)}${fan("Far", 400, 50)}`);
  put("hub/models/acme/crate/scene/root.usda", textured("./textures/wood.png"));
  put(
    "hub/models/acme/crate/scene/textures/wood.png",
    checkerPng(256, 256, 4, [30, 160, 60], [220, 220, 220]),
  );
  put("hub/models/acme/crate/scene/slow.usda", `${header(["./part.usda"])}`);
  put("hub/models/acme/crate/scene/part.usda", `${header()}${quad("Part")}`);
  hub = await startHub({ root: join(work, "hub") });
  files = await serveFolder(join(work, "web"), { cors: true });
  testPage = await buildTestPage({ VITE_USD_HUB_ORIGINS: hub.url });
  pageServer = await serveFolder(testPage.dir, { policy: await windowPolicy() });
  browser = await launchWebGlBrowser();
});

after(async () => {
  await browser?.close();
  await pageServer?.close();
  await files?.close();
  await hub?.close();
  await testPage?.remove();
  rmSync(work, { recursive: true, force: true });
});

async function openPage() {
  const tab = await browser.context.newPage();
  const errors = [];
  tab.on("pageerror", (error) => errors.push(error));
  tab.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  await tab.goto(`${pageServer.url}/e2e/usd/page/index.html`);
  await tab.waitForFunction(() => window.usdReady === true);
  return { tab, errors };
}

/**
 * Waits for a frame of the viewer drawn after this call, with what the scene holds now, and for the
 * browser to have shown it.
 */
async function drawn(tab) {
  const before = await tab.evaluate(() => {
    window.viewer.requestRender();
    return window.viewer.renderer.info.render.frame;
  });
  await tab.waitForFunction((count) => window.viewer.renderer.info.render.frame > count, before, {
    timeout: 60_000,
  });
  await animationFrames(tab);
}

/**
 * Waits for the room's reflections, which a worker makes once the scene is drawn (a black stand-in
 * holds its place until then), and their frame.
 */
async function roomLit(tab) {
  await tab.waitForFunction(
    () => (window.viewer.scene.environment?.name ?? "room placeholder") !== "room placeholder",
    undefined,
    { timeout: 60_000 },
  );
  await drawn(tab);
}

/** Loads `url` into a fresh viewer; answers what the scene holds once its textures are done. */
const loadInViewer = (tab, url, options = {}) =>
  tab.evaluate(
    async ({ url, options }) => {
      window.viewer ??= window.usd.createViewer(document.getElementById("view"));
      if (options.filesFrom) {
        const entries = await Promise.all(
          options.filesFrom.map(async ([name, from]) => [
            name,
            new Uint8Array(await (await fetch(from)).arrayBuffer()),
          ]),
        );
        options = { ...options, files: Object.fromEntries(entries) };
        delete options.filesFrom;
      }
      const result = await window.viewer.load(url, options);
      const complete = await result.complete;
      const maps = [];
      result.root.traverse((o) => {
        const list = [o.material ?? []].flat();
        for (const m of list) if (m.map) maps.push([m.map.image.width, m.map.image.height]);
      });
      return {
        info: {
          meshes: result.info.meshes,
          triangles: result.info.triangles,
          warnings: result.info.warnings,
        },
        complete,
        maps,
        inScene: window.viewer.scene.children.includes(result.root),
      };
    },
    { url, options },
  );

describe("the USD viewer in Chromium", () => {
  it("the build emits the module once, byte for byte as the module's build made it", () => {
    const assets = readdirSync(join(testPage.dir, "assets"));
    const modules = assets.filter((name) => /^usd_wasm-[\w-]+\.wasm$/.test(name));
    assert.equal(modules.length, 1, assets.join(", "));
    assert.equal(assets.filter((name) => name.endsWith(".wasm")).length, 1);
    const built = readFileSync(new URL("../../src/content3d/usd/usd_wasm.wasm", import.meta.url));
    assert.ok(readFileSync(join(testPage.dir, "assets", modules[0])).equals(built));
  });

  it(
    "draws a textured scene from a loopback server, its 4000 × 2000 texture at 1024 × 512",
    { timeout },
    async () => {
      const { tab, errors } = await openPage();
      const outcome = await loadInViewer(tab, `${files.url}/textured.usda`);
      assert.deepEqual(outcome.complete, { textures: 1, failed: 0 });
      assert.deepEqual(outcome.maps, [[1024, 512]]);
      assert.equal(outcome.inScene, true);
      assert.deepEqual(outcome.info.warnings, []);
      await roomLit(tab);
      await screenshot(tab, "usd-textured-server");
      assert.deepEqual(errors, []);
      await tab.close();
    },
  );

  it("draws the same scene from files held in memory", { timeout }, async () => {
    const { tab, errors } = await openPage();
    const outcome = await loadInViewer(tab, "./scenes/textured.usda", {
      filesFrom: [
        ["scenes/textured.usda", `${files.url}/textured.usda`],
        ["scenes\\wood.png", `${files.url}/wood.png`],
      ],
    });
    assert.deepEqual(outcome.complete, { textures: 1, failed: 0 });
    assert.equal(outcome.info.meshes, 1);
    await roomLit(tab);
    await screenshot(tab, "usd-textured-files");
    assert.deepEqual(errors, []);
    await tab.close();
  });

  it("draws a Hub scene through the pinned revision", { timeout }, async () => {
    const { tab, errors } = await openPage();
    const outcome = await loadInViewer(tab, `${hub.url}/acme/crate/resolve/main/scene/root.usda`);
    assert.deepEqual(outcome.complete, { textures: 1, failed: 0 });
    const commit = hub.commitOf("models", "acme/crate");
    assert.ok(hub.requests.some((r) => r.url === `/acme/crate/resolve/${commit}/scene/textures/wood.png`));
    await drawn(tab);
    await screenshot(tab, "usd-hub");
    assert.deepEqual(errors, []);
    await tab.close();
  });

  it("an https layer at a closed loopback port is missing; the rest draws", { timeout }, async () => {
    const port = await closedPort();
    put("web/closed.usda", `${header([`https://127.0.0.1:${port}/gone.usda`])}${quad("Quad")}`);
    const { tab } = await openPage();
    const outcome = await loadInViewer(tab, `${files.url}/closed.usda`);
    assert.equal(outcome.info.meshes, 1);
    const missing = outcome.info.warnings.filter((w) => w.code === "layer-missing");
    assert.deepEqual(
      missing.map((w) => w.path),
      [`https://127.0.0.1:${port}/gone.usda`],
    );
    assert.match(missing[0].message, /^layer not found: ./);
    await tab.close();
  });

  it("refuses textures past the image limits, each with its text", { timeout }, async () => {
    const { tab } = await openPage();
    const outcome = await loadInViewer(tab, `${files.url}/limits.usda`);
    assert.deepEqual(outcome.complete, { textures: 0, failed: 2 });
    assert.deepEqual(outcome.info.warnings.map((w) => [w.code, w.message]).sort(), [
      ["texture-failed", "image too large: 20000x100 (at most 16384 px a side)"],
      ["texture-failed", "image too large: 9000x9000 (at most 8192x8192 px in area)"],
    ]);
    await tab.close();
  });

  it(
    "a second load while the first composes supersedes it; the first root never stays",
    { timeout },
    async () => {
      const commit = hub.commitOf("models", "acme/crate");
      hub.fault(`/acme/crate/resolve/${commit}/scene/part.usda`, { delayMs: 1500 });
      const { tab } = await openPage();
      const rootServed = () => hub.requests.filter((r) => r.url.endsWith("/scene/slow.usda")).length;
      const served = rootServed();
      await tab.evaluate((slow) => {
        window.viewer = window.usd.createViewer(document.getElementById("view"));
        window.firstLoad = window.viewer.load(slow).then(
          () => "resolved",
          (error) => `${error.code}: ${error.message}`,
        );
      }, `${hub.url}/acme/crate/resolve/main/scene/slow.usda`);
      // The first load composes once the hub has served its root layer: its sublayer is held back.
      await eventually(() => rootServed() > served, "the first load's root layer served");
      const outcome = await tab.evaluate(async (fast) => {
        const viewer = window.viewer;
        const second = await viewer.load(fast);
        const roots = viewer.scene.children.filter((o) => o.name === "usd");
        return { first: await window.firstLoad, roots: roots.length, current: roots[0] === second.root };
      }, `${files.url}/textured.usda`);
      hub.clearFaults();
      assert.match(outcome.first, /^aborted: (superseded by a newer load|the load was aborted)$/);
      assert.deepEqual([outcome.roots, outcome.current], [1, true]);
      await tab.close();
    },
  );

  it("refits to what was drawn when instances were dropped", { timeout }, async () => {
    const { tab } = await openPage();
    const outcome = await tab.evaluate(async (url) => {
      const viewer = window.usd.createViewer(document.getElementById("view"));
      const result = await viewer.load(url, { maxTriangles: 100 });
      return { meshes: result.info.meshes, target: viewer.controls.target.toArray() };
    }, `${files.url}/budget.usda`);
    assert.equal(outcome.meshes, 1);
    // The small quad's centre, not the middle of the quad and the far fan.
    assert.deepEqual(
      outcome.target.map((v) => +v.toFixed(3)),
      [0.5, 0.5, 0],
    );
    await tab.close();
  });

  it("zooms with + and _, not with Ctrl held", { timeout }, async () => {
    const { tab } = await openPage();
    await loadInViewer(tab, `${files.url}/textured.usda`);
    const distance = () =>
      tab.evaluate(() => window.viewer.camera.position.distanceTo(window.viewer.controls.target));
    await tab.focus("canvas");
    const start = await distance();
    await tab.keyboard.press("+");
    assert.ok(Math.abs((await distance()) - start * 0.8) < 1e-6);
    await tab.keyboard.press("Control++");
    assert.ok(Math.abs((await distance()) - start * 0.8) < 1e-6);
    await tab.keyboard.press("_");
    assert.ok(Math.abs((await distance()) - start) < 1e-6);
    await tab.close();
  });

  it("reloads the last scene after a context loss and restore", { timeout }, async () => {
    const { tab } = await openPage();
    const outcome = await tab.evaluate(async (url) => {
      const events = [];
      let reloaded;
      const restored = new Promise((resolve) => (reloaded = resolve));
      let heardLoss;
      const lost = new Promise((resolve) => (heardLoss = resolve));
      const viewer = window.usd.createViewer(document.getElementById("view"), {
        onContextLost: () => {
          events.push("lost");
          // Once the event's dispatch has ended: the browser allows a restore only after it.
          setTimeout(heardLoss);
        },
        onContextRestored: (reload) => {
          events.push("restored");
          reloaded(reload);
        },
      });
      const controller = new AbortController();
      await viewer.load(url, { signal: controller.signal });
      const lose = viewer.renderer.getContext().getExtension("WEBGL_lose_context");
      lose.loseContext();
      await lost;
      const afterLoss = viewer.scene.children.filter((o) => o.name === "usd").length;
      const capture = await viewer.toBlob().then(
        () => "captured",
        (error) => error.message,
      );
      controller.abort();
      lose.restoreContext();
      const result = await await restored;
      return {
        events,
        afterLoss,
        capture,
        meshes: result.info.meshes,
        shown: viewer.scene.children.includes(result.root),
      };
    }, `${files.url}/textured.usda`);
    assert.deepEqual(outcome, {
      events: ["lost", "restored"],
      afterLoss: 0,
      capture: "no frame to capture: the viewer is disposed or its WebGL context is lost",
      meshes: 1,
      shown: true,
    });
    await tab.close();
  });

  it("captures 800 × 600 from a 400 × 300 view and leaves the view as it was", { timeout }, async () => {
    const { tab } = await openPage();
    await loadInViewer(tab, `${files.url}/textured.usda`);
    const outcome = await tab.evaluate(async () => {
      const blob = await window.viewer.toBlob({ width: 800 });
      const bitmap = await createImageBitmap(blob);
      const canvas = window.viewer.renderer.domElement;
      return {
        type: blob.type,
        size: [bitmap.width, bitmap.height],
        view: [canvas.clientWidth, canvas.clientHeight],
      };
    });
    assert.deepEqual(outcome, { type: "image/png", size: [800, 600], view: [400, 300] });
    await tab.close();
  });

  it("says so when WebGL is not there, and leaves no canvas", { timeout }, async () => {
    const { tab } = await openPage();
    const outcome = await tab.evaluate(() => {
      HTMLCanvasElement.prototype.getContext = () => null;
      try {
        window.usd.createViewer(document.getElementById("view"));
        return "created";
      } catch (error) {
        return {
          code: error.code,
          message: error.message,
          canvases: document.querySelectorAll("canvas").length,
        };
      }
    });
    assert.equal(outcome.code, "webgl");
    assert.match(outcome.message, /^WebGL is not available: /);
    assert.equal(outcome.canvases, 0);
    await tab.close();
  });

  it(
    "aborts before the scene with nothing left, and after it leaving the scene to its owner",
    { timeout },
    async () => {
      const { tab } = await openPage();
      const outcome = await tab.evaluate(async (url) => {
        const { loadUsd } = window.usd;
        const before = await loadUsd(url, { signal: AbortSignal.abort("no") }).catch(
          (e) => `${e.code}: ${e.message}`,
        );
        const controller = new AbortController();
        const result = await loadUsd(url, { signal: controller.signal });
        controller.abort();
        const complete = await result.complete.then(
          () => "done",
          (e) => `${e.code}: ${e.message}`,
        );
        return { before, complete, kept: result.root.children.length };
      }, `${files.url}/textured.usda`);
      assert.deepEqual(outcome, {
        before: "aborted: the load was aborted",
        complete: "aborted: the load was aborted",
        kept: 1,
      });
      await tab.close();
    },
  );

  it("two loads compile the module once", { timeout }, async () => {
    const { tab } = await openPage();
    const asked = pageServer.requests.length;
    await tab.evaluate(async (url) => {
      await Promise.all([window.usd.loadUsd(url), window.usd.loadUsd(url)]);
    }, `${files.url}/textured.usda`);
    const wasm = pageServer.requests.slice(asked).filter((p) => p.endsWith(".wasm"));
    assert.equal(wasm.length, 1);
    await tab.close();
  });
});
