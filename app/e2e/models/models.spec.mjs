// The model preview in Chromium (WebGL2 drawn by SwiftShader) on a page that hosts it alone, with
// the fake shell and the stand-in agent: project models of each kind are read, drawn and turned,
// failures read as the preview says, viewers release their contexts, and a hidden panel draws
// nothing until shown.
/* global atob, Blob, createImageBitmap, HTMLCanvasElement, OffscreenCanvas -- run in the page */
import assert from "node:assert/strict";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";
import { build } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import {
  addFakeShell,
  launchBrowser,
  screenshot,
  startPageServer,
  startStandinAgent,
} from "../support/index.mjs";
import { animationFrames } from "../support/pageWaits.mjs";
import { pcd, png, stlCube, threeMf } from "./fixtures.mjs";

const timeout = 900_000;
const pageDir = fileURLToPath(new URL("./page/", import.meta.url));
const generic =
  "The model could not be decoded. Check that its buffers, textures and compression data are complete.";
const failurePrefix = "This model could not be shown: ";

let work;
let server;
let agent;
let projectId;
let projectDir;

const files = {
  "models/cube.stl": stlCube(),
  "models/chair/chair.obj":
    "mtllib mats/chair.mtl\nv 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n" +
    "usemtl red\nf 1/1 2/2 3/3 4/4\n",
  "models/chair/mats/chair.mtl": "newmtl red\nKd 1 1 1\nmap_Kd -bm 0.5 ../textures/red%20wood.png\n",
  "models/chair/textures/red wood.png": png(4, 4, [230, 20, 20]),
  "models/wedge.3mf": threeMf(),
  "scans/grid.pcd": pcd(),
  "broken/broken.obj": "v 0 0 0\nf 1 2 3\n",
  "broken/escape.obj": "mtllib ../../outside.mtl\nv 0 0 0\n",
};

/** Builds the hosting page into `out` with the page's own build settings. */
async function buildPage(out) {
  await build({
    root: pageDir,
    configFile: false,
    logLevel: "warn",
    plugins: [react(), tailwindcss()],
    build: { outDir: out, emptyOutDir: true, assetsInlineLimit: 0, target: "es2022" },
  });
}

before(async () => {
  work = await mkdtemp(join(tmpdir(), "quillmoor-models-"));
  await buildPage(join(work, "page"));
  server = await startPageServer(join(work, "page"));
  agent = await startStandinAgent({ pageOrigin: server.origin, projectsDir: join(work, "projects") });
  ({ id: projectId } = await agent.call("/projects", {
    method: "POST",
    body: JSON.stringify({ name: "Models", template: "react-xr-developer" }),
  }));
  projectDir = join(work, "projects", projectId);
  for (const [path, content] of Object.entries(files)) {
    await mkdir(dirname(join(projectDir, path)), { recursive: true });
    await writeFile(join(projectDir, path), content);
  }
});

after(async () => {
  await agent?.close();
  await server?.close();
  if (work) await rm(work, { recursive: true, force: true });
});

/** Opens the hosting page; `init` runs in the page before its scripts. */
async function open({ init } = {}) {
  const browser = await launchBrowser({
    viewport: { width: 480, height: 640 },
    args: ["--enable-unsafe-swiftshader"],
  });
  await addFakeShell(browser.context, { sidecar: agent.sidecar });
  if (init) await browser.context.addInitScript(init);
  const page = await browser.context.newPage();
  const pageErrors = [];
  const consoleLines = [];
  page.on("pageerror", (error) => pageErrors.push(error));
  page.on("console", (message) => consoleLines.push(message.text()));
  await page.goto(`${server.origin}/index.html`);
  await page.waitForFunction(() => typeof window.showModel === "function");
  return {
    page,
    consoleLines,
    show: (path, options = {}) =>
      page.evaluate((shown) => window.showModel(shown), { projectId, path, ...options }),
    async close() {
      await browser.close();
      assert.deepEqual(pageErrors.map(String), []);
    },
  };
}

/**
 * Waits until the shown model's canvas has drawn a frame (drawing sizes the canvas from its 300 px
 * default) and the frame is on screen.
 */
async function drawn(page) {
  await page.waitForFunction(() => {
    const canvas = document.querySelector("canvas");
    return canvas !== null && canvas.width !== 300;
  });
  await animationFrames(page);
}

const facts = (page) => page.locator("p").filter({ hasText: /triangles ·|could not be shown/ });

/** Pixels of the canvas that are not the clear colour, counted from a screenshot. */
async function drawnPixels(page, { red = false } = {}) {
  const shot = await page.locator("canvas").screenshot();
  return page.evaluate(
    async ([base64, red]) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const image = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext("2d");
      context.drawImage(image, 0, 0);
      const data = context.getImageData(0, 0, image.width, image.height).data;
      let count = 0;
      for (let i = 0; i < data.length; i += 4) {
        const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
        const background = Math.abs(r - 18) + Math.abs(g - 18) + Math.abs(b - 20) < 24;
        if (red ? r > 60 && r > g * 2 && r > b * 2 : !background) count += 1;
      }
      return count;
    },
    [shot.toString("base64"), red],
  );
}

describe("model preview", { timeout }, () => {
  it("reads and draws an STL cube, and a drag turns it", async () => {
    const app = await open();
    try {
      await app.show("models/cube.stl");
      await facts(app.page).filter({ hasText: "12 triangles · 1.00 × 1.00 × 1.00" }).waitFor();
      assert.equal(
        await app.page.locator("canvas").getAttribute("title"),
        "Drag to turn, scroll to move closer",
      );
      await app.page.waitForFunction(() => document.querySelector("canvas").width !== 300);
      assert.ok((await drawnPixels(app.page)) > 2000, "the cube is drawn");
      const before = await app.page.locator("canvas").screenshot();
      await screenshot(app.page, "models-stl-cube");
      const box = await app.page.locator("canvas").boundingBox();
      await app.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await app.page.mouse.down();
      await app.page.mouse.move(box.x + box.width / 2 + 120, box.y + box.height / 2 + 40, { steps: 6 });
      await app.page.mouse.up();
      // The frame the last move asked for has been drawn.
      await animationFrames(app.page);
      const turned = await app.page.locator("canvas").screenshot();
      assert.notDeepEqual(turned, before, "the picture changed with the drag");
      await screenshot(app.page, "models-stl-cube-turned");
    } finally {
      await app.close();
    }
  });

  it("reads an OBJ with its library and texture in folders", async () => {
    const app = await open();
    try {
      await app.show("models/chair/chair.obj");
      await facts(app.page).filter({ hasText: "2 triangles · 2.00 × 1.00 × 0.00" }).waitFor();
      await drawn(app.page);
      assert.ok((await drawnPixels(app.page, { red: true })) > 2000, "the red texture is drawn");
      await screenshot(app.page, "models-obj-textured");
    } finally {
      await app.close();
    }
  });

  it("reads a 3MF of deflated entries and a PCD point cloud", async () => {
    const app = await open();
    try {
      await app.show("models/wedge.3mf");
      await facts(app.page).filter({ hasText: "4 triangles · 2.00 × 1.00 × 3.00" }).waitFor();
      await drawn(app.page);
      assert.ok((await drawnPixels(app.page)) > 1000, "the wedge is drawn");
      await screenshot(app.page, "models-3mf");
      await app.show("scans/grid.pcd");
      await facts(app.page).filter({ hasText: "0 triangles · 4.00 × 2.00 × 0.00" }).waitFor();
      await drawn(app.page);
      assert.ok((await drawnPixels(app.page)) > 100, "the points are drawn");
      await screenshot(app.page, "models-pcd");
    } finally {
      await app.close();
    }
  });

  it("says why a model cannot be shown", async () => {
    const app = await open();
    try {
      await app.show("broken/broken.obj");
      await app.page
        .getByRole("alert")
        .filter({ hasText: failurePrefix + generic })
        .waitFor();
      await screenshot(app.page, "models-broken");
      await app.show("broken/escape.obj");
      await app.page
        .getByRole("alert")
        .filter({ hasText: failurePrefix + "A model resource points outside this project." })
        .waitFor();
    } finally {
      await app.close();
    }
  });

  it("says the generic sentence without WebGL2", async () => {
    const app = await open({
      init: () => {
        const getContext = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
          return kind === "webgl2" ? null : getContext.call(this, kind, ...rest);
        };
      },
    });
    try {
      await app.show("models/cube.stl");
      await app.page
        .getByRole("alert")
        .filter({ hasText: failurePrefix + generic })
        .waitFor();
    } finally {
      await app.close();
    }
  });

  it("frees each viewer's context when the path changes", async () => {
    const app = await open();
    try {
      const paths = ["models/cube.stl", "models/wedge.3mf"];
      for (let i = 0; i < 20; i += 1) {
        await app.show(paths[i % 2]);
        await facts(app.page)
          .filter({ hasText: i % 2 === 0 ? "12 triangles" : "4 triangles" })
          .waitFor();
      }
      const warnings = app.consoleLines.filter((line) => line.includes("Too many active WebGL contexts"));
      assert.deepEqual(warnings, []);
      assert.equal(await app.page.locator("canvas").count(), 1);
    } finally {
      await app.close();
    }
  });

  it("draws nothing in a collapsed panel until it is shown, then draws once", async () => {
    const app = await open();
    try {
      await app.page.evaluate(() => window.countFrames());
      await app.show("models/cube.stl", { collapsed: true });
      await app.page.waitForFunction(() => document.body.textContent.includes("12 triangles"));
      // A frame asked for with the loaded model would have been drawn by now.
      await animationFrames(app.page);
      assert.equal(await app.page.evaluate(() => window.frames), 0);
      await app.show("models/cube.stl", { collapsed: false });
      await app.page.waitForFunction(() => window.frames > 0);
      // The panel's size and visibility changes are reported within a frame or two of showing it;
      // a second frame they asked for would have been drawn by now.
      await animationFrames(app.page, 4);
      assert.equal(await app.page.evaluate(() => window.frames), 1);
    } finally {
      await app.close();
    }
  });
});
