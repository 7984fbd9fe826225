// USD in the real window: the viewer's chunk of the built page, imported into the app page, loads
// a packaged scene with a texture from a loopback server through the worker and the WebAssembly
// module (native exceptions included) under the window's own scheme and policy.
//   node usd_window.test.mjs <path of the quillmoor executable> <artifacts folder>
import { createServer } from "node:http";
import { existsSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { Buffer } from "node:buffer";
import assert from "node:assert/strict";

import { checks, privateHome, sessionBus, sleep, startWindowSession, stopDrivers } from "./webdriver.mjs";
import { checkerPng } from "../../../app/e2e/usd/images.mjs";
import { zipArchive } from "../../../standins/index.mjs";

const [executable, artifactsArg] = process.argv.slice(2);
if (!executable || !existsSync(executable)) {
  console.error("usage: node usd_window.test.mjs <quillmoor executable> <artifacts folder>");
  process.exit(2);
}
const artifacts = resolve(artifactsArg ?? "artifacts");
mkdirSync(artifacts, { recursive: true });
const assets = resolve(import.meta.dirname, "../../../app/dist/assets");
const viewerChunk = readdirSync(assets).find((name) => /^usd-viewer-[\w-]+\.js$/.test(name));

const checker = () => checkerPng(64, 64, 4, [230, 120, 30], [30, 90, 230]);

/** A USD package: stored zip entries, each file's data aligned to 64 bytes. */
const usdz = (entries) => zipArchive(entries, { align: 64 });

const scene = `#usda 1.0
(
    metersPerUnit = 1
)

def Scope "Looks"
{
    def Material "Crate"
    {
        token outputs:surface.connect = </Looks/Crate/Surface.outputs:surface>
        def Shader "Surface"
        {
            uniform token info:id = "UsdPreviewSurface"
            color3f inputs:diffuseColor.connect = </Looks/Crate/Albedo.outputs:rgb>
            token outputs:surface
        }
        def Shader "Albedo"
        {
            uniform token info:id = "UsdUVTexture"
            asset inputs:file = @./textures/crate.png@
            float3 outputs:rgb
        }
    }
}

def Mesh "Quad"
{
    int[] faceVertexCounts = [4]
    int[] faceVertexIndices = [0, 1, 2, 3]
    point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
    texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1)] (
        interpolation = "vertex"
    )
    rel material:binding = </Looks/Crate>
}
`;

const files = {
  "/crate.usdz": usdz([
    ["scene.usda", Buffer.from(scene)],
    ["textures/crate.png", checker()],
  ]),
  "/broken-root.usda": Buffer.from(
    `#usda 1.0\n(\n    subLayers = [@./broken.usda@]\n)\n\ndef Mesh "Tri"\n{\n    int[] faceVertexCounts = [3]\n    int[] faceVertexIndices = [0, 1, 2]\n    point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]\n}\n`,
  ),
  "/broken.usda": Buffer.from("#usda 1.0\n(\n    subLayers = [@a.usda@\n"),
};
const server = createServer((request, response) => {
  const body = files[new URL(request.url, "http://x").pathname];
  response.writeHead(body ? 200 : 404, {
    "access-control-allow-origin": "*",
  });
  response.end(body);
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));
const origin = `http://127.0.0.1:${server.address().port}`;

const { env, remove } = privateHome("quillmoor-usd-window-");
const bus = await sessionBus(env);

setTimeout(() => {
  console.log("not ok - the USD window test did not finish within 150 s");
  stopDrivers();
  process.exit(1);
}, 150_000).unref();

/**
 * Runs an async function body in the page and returns what it settles to (a rejection as a
 * "failed: …" text), read in short calls: a load on a busy machine outlasts WebDriver's 30 s
 * script time-out.
 */
async function settleInPage(inPage, body, ...args) {
  await inPage(
    `const done = arguments[arguments.length - 1];
    window.usdCheck = undefined;
    (async function () { ${body} }).apply(null, Array.from(arguments).slice(0, -1)).then(
      (value) => (window.usdCheck = { value }),
      (e) => (window.usdCheck = { value: "failed: " + (e && e.message) + " " + (e && e.code) }),
    );
    done();`,
    ...args,
  );
  for (;;) {
    const settled = await inPage(`arguments[arguments.length - 1](window.usdCheck ?? null);`);
    if (settled) return settled.value;
    await sleep(500);
  }
}

const report = checks();
const { check } = report;
let shellWindow;

try {
  assert.ok(viewerChunk, `no usd-viewer chunk in ${assets}`);
  shellWindow = await startWindowSession(executable, env);
  const { call, inPage } = shellWindow;
  for (let attempt = 0; ; attempt += 1) {
    const rendered = await inPage(`const done = arguments[arguments.length - 1];
      done(document.getElementById("root")?.childElementCount ?? 0);`);
    if (rendered > 0) break;
    if (attempt > 100) throw new Error("the page did not render");
    await sleep(100);
  }

  await check("a packaged scene with a texture loads through the worker and draws it", async () => {
    const outcome = await settleInPage(
      inPage,
      `const { createViewer } = await import("/assets/" + arguments[0]);
        const box = document.createElement("div");
        box.style.cssText = "position:fixed;inset:0;z-index:100000;background:#181818";
        document.body.append(box);
        window.usdViewer = createViewer(box, { background: 0x181818 });
        const result = await window.usdViewer.load(arguments[1] + "/crate.usdz");
        const complete = await result.complete;
        // The room's reflections: this WebKit draws no WebGL in workers, so the page makes them.
        // A black stand-in holds the room's place until then.
        const lit = () =>
          (window.usdViewer.scene.environment?.name ?? "room placeholder") !== "room placeholder";
        for (let i = 0; i < 600 && !lit(); i++) await new Promise((r) => setTimeout(r, 100));
        const environment = window.usdViewer.scene.environment;
        const room = !lit() ? "none" : environment.isCompressedCubeTexture ? "worker" : "page";
        // The frame's pixels in the checker's two colours: a black or missing texture has neither.
        // The textures are on the scene once "complete" has settled, and toBlob draws its own frame
        // (then the canvas's again, at its size): nothing is left to wait for.
        const shot = await createImageBitmap(await window.usdViewer.toBlob({ width: 400 }));
        // The frame toBlob drew last on the canvas is on screen for the screenshot below.
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        const canvas = document.createElement("canvas");
        canvas.width = shot.width;
        canvas.height = shot.height;
        const context = canvas.getContext("2d");
        context.drawImage(shot, 0, 0);
        const data = context.getImageData(0, 0, shot.width, shot.height).data;
        let orange = 0;
        let blue = 0;
        for (let i = 0; i < data.length; i += 4) {
          if (data[i] > data[i + 2] + 60) orange += 1;
          else if (data[i + 2] > data[i] + 60) blue += 1;
        }
        return { meshes: result.info.meshes, complete, warnings: result.info.warnings, room, orange, blue };`,
      viewerChunk,
      origin,
    );
    assert.equal(typeof outcome, "object", JSON.stringify(outcome));
    assert.equal(outcome.meshes, 1);
    assert.deepEqual(outcome.complete, { textures: 1, failed: 0 });
    assert.deepEqual(outcome.warnings, []);
    assert.equal(outcome.room, "page");
    const png = Buffer.from(await call("GET", "/screenshot"), "base64");
    writeFileSync(join(artifacts, "window-usd.png"), png);
    assert.ok(outcome.orange > 500 && outcome.blue > 500, `checker pixels: ${JSON.stringify(outcome)}`);
  });

  // Scene hosts such as the Hub are not in the page's connect list: the worker, not bound by the
  // page's policy, fetches them. localhost stands in for such a host.
  await check("the worker reads a layer from a host the page's policy does not list", async () => {
    const outcome = await inPage(
      `const done = arguments[arguments.length - 1];
        (async () => {
          const url = arguments[0] + "/crate.usdz";
          const page = await fetch(url).then(() => "fetched", () => "refused");
          const result = await window.usdViewer.load(url);
          done({ page, meshes: result.info.meshes });
        })().catch((e) => done("failed: " + (e && e.message) + " " + (e && e.code)));`,
      origin.replace("127.0.0.1", "localhost"),
    );
    assert.deepEqual(outcome, { page: "refused", meshes: 1 });
  });

  await check("the module is served as application/wasm", async () => {
    const module = readdirSync(assets).find((name) => name.endsWith(".wasm"));
    const type = await inPage(
      `const done = arguments[arguments.length - 1];
      fetch("/assets/" + arguments[0]).then((r) => done(r.headers.get("content-type")), (e) => done(String(e)));`,
      module,
    );
    assert.match(type, /^application\/wasm/);
  });

  await check("a malformed layer's reader text arrives as layer-unreadable", async () => {
    const warnings = await inPage(
      `const done = arguments[arguments.length - 1];
        window.usdViewer.load(arguments[0] + "/broken-root.usda")
          .then((result) => done(result.info.warnings), (e) => done("failed: " + e.message));`,
      origin,
    );
    assert.ok(Array.isArray(warnings), JSON.stringify(warnings));
    const unreadable = warnings.filter((w) => w.code === "layer-unreadable");
    assert.equal(unreadable.length, 1, JSON.stringify(warnings));
    assert.equal(unreadable[0].path, `${origin}/broken.usda`);
    assert.ok(unreadable[0].message.length > 0);
  });
} catch (error) {
  report.failures += 1;
  console.log(`not ok - USD window test\n  ${error.stack ?? error}`);
} finally {
  await shellWindow?.close();
  server.close();
  bus.stop();
  remove();
}
console.log(
  report.failures === 0 ? "window_usd: all checks passed" : `window_usd: ${report.failures} check(s) failed`,
);
process.exit(report.failures === 0 ? 0 : 1);
