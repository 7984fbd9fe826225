// The floor under the audition's first frame: a bare three.js page that loads the same GLB with
// GLTFLoader from a loopback server and draws it once with a default WebGLRenderer, in the
// audition benchmark's own browser, so that the audition's figures can be read against it.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import path from "node:path";

const threeDir = path.resolve(import.meta.dirname, "../../app/node_modules/three");

const floorPage = `<!doctype html>
<html><head><meta charset="utf-8">
<script type="importmap">{"imports":{"three":"/three/build/three.module.js","three/addons/":"/three/examples/jsm/"}}</script>
<style>html,body{margin:0;background:#000}canvas{display:block}</style></head>
<body>
<script type="module">
import { Box3, HemisphereLight, PerspectiveCamera, Scene, Vector3, WebGLRenderer } from "three";
import { GLTFLoader } from "three/addons/loaders/GLTFLoader.js";
import { DRACOLoader } from "three/addons/loaders/DRACOLoader.js";
window.__floorOpen = async (name, width, height, antialias) => {
  document.querySelector("canvas")?.remove();
  const canvas = document.body.appendChild(document.createElement("canvas"));
  canvas.style.width = width + "px";
  canvas.style.height = height + "px";
  const times = {};
  const start = performance.now();
  const bytes = await (await fetch("/models/" + name)).arrayBuffer();
  times.download = performance.now() - start;
  const draco = new DRACOLoader().setDecoderPath("/three/examples/jsm/libs/draco/");
  const gltf = await new GLTFLoader().setDRACOLoader(draco).parseAsync(bytes, "");
  times.parse = performance.now() - start;
  const renderer = new WebGLRenderer({ canvas, antialias });
  renderer.setSize(width, height, false);
  const scene = new Scene();
  scene.add(gltf.scene, new HemisphereLight(0xffffff, 0x444444, 2));
  const box = new Box3().setFromObject(gltf.scene);
  const centre = box.getCenter(new Vector3());
  const radius = box.getSize(new Vector3()).length() / 2;
  const camera = new PerspectiveCamera(35, width / height, radius / 1000, radius * 100);
  camera.position.copy(centre).add(new Vector3(1, 0.6, 1).normalize().multiplyScalar(radius * 3));
  camera.lookAt(centre);
  renderer.render(scene, camera);
  times.firstDraw = performance.now() - start;
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  times.shown = performance.now() - start;
  renderer.dispose();
  renderer.forceContextLoss();
  draco.dispose();
  return times;
};
window.__floorReady = true;
</script></body></html>`;

/** Serves the floor page, three.js's files and `models` ({ name: bytes }); answers `{ origin, close }`. */
async function serveFloor(models) {
  const server = createServer(async (request, response) => {
    const { pathname } = new URL(request.url, "http://x");
    try {
      if (pathname === "/") {
        response.writeHead(200, { "content-type": "text/html" });
        return response.end(floorPage);
      }
      if (pathname.startsWith("/models/") && models[pathname.slice(8)]) {
        response.writeHead(200, { "content-type": "model/gltf-binary" });
        return response.end(models[pathname.slice(8)]);
      }
      const file = path.join(threeDir, path.normalize(pathname.replace(/^\/three\//, "/")));
      if (pathname.startsWith("/three/") && file.startsWith(threeDir + path.sep)) {
        const type = file.endsWith(".wasm") ? "application/wasm" : "text/javascript";
        const body = await readFile(file);
        response.writeHead(200, { "content-type": type });
        return response.end(body);
      }
    } catch {
      // A missing file is answered as any unknown address.
    }
    response.writeHead(404);
    response.end();
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

/**
 * A page of `browser` that opens a model on the floor page: `open(name, width, height, antialias)`
 * answers the times from the start of the download to its end (`download`), the decode's end
 * (`parse`), the first frame's draw call returning (`firstDraw`) and the frame shown (`shown`).
 */
export async function floorProbe(browser, models) {
  const server = await serveFloor(models);
  const page = await browser.context.newPage();
  page.on("pageerror", (error) => console.log(`  floor page error: ${error.message}`));
  await page.goto(server.origin + "/");
  await page.waitForFunction(() => window.__floorReady === true);
  return {
    // In front, as the audition's page is for its own opens: a page behind another gets about one
    // animation frame a second.
    async open(name, width, height, antialias = false) {
      await page.bringToFront();
      return page.evaluate(
        ([name, width, height, antialias]) => window.__floorOpen(name, width, height, antialias),
        [name, width, height, antialias],
      );
    },
    async close() {
      await page.close();
      server.close();
    },
  };
}
