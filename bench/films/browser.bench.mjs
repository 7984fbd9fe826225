// Films in Chromium: a 10 s 1080p30 MP4 encoded from preview frames that answer at once (goal under
// 20 s; frames/s, bytes/s and the page's heap reported), and a 5-minute 192 kbit/s MP3 decoded to
// its waveform (goal under 3 s). The preview frame is the stand-in preview's own film-frame script,
// drawing a one-cube scene.
//   node bench/films/browser.bench.mjs <bundle of bench/films/page.ts>
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { launchBrowser } from "../../app/e2e/support/browser.mjs";
import { machineNote, verdict } from "../support/figures.mjs";
import { servePages } from "../support/staticPages.mjs";
import { fiveMinuteMp3 } from "./sound.mjs";

const [bundle] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const preview = (name) => readFileSync(join(root, "standins/preview", name));
const three = (name) =>
  readFileSync(join(root, "app/node_modules/three/build", name));
// The preview draws its scene with three.js: here one cube, as a new project's.
const scene = {
  targets: [
    {
      id: "obj-1",
      name: "Cube",
      source: "App.jsx:1:1-1:1",
      position: [0, 1.2, -1],
      quaternion: [0, 0, 0, 1],
      scale: [1, 1, 1],
      opacity: 1,
      visible: true,
      shape: "box",
      color: "#f97316",
    },
  ],
};
const importMap = JSON.stringify({
  imports: { three: "/__quillmoor/three/three.module.js" },
});
const pages = {
  "/": [
    "text/html",
    '<!doctype html><iframe src="/preview.html" style="width:320px;height:180px"></iframe><script type="module" src="/bench.js"></script>',
  ],
  "/preview.html": [
    "text/html",
    `<!doctype html><script type="importmap">${importMap}</script><script src="/motion-render.js"></script>`,
  ],
  "/motion-render.js": ["text/javascript", preview("motion-render.js")],
  "/__quillmoor/motion-view.js": ["text/javascript", preview("motion-view.js")],
  "/__quillmoor/scene-render.js": [
    "text/javascript",
    preview("scene-render.js"),
  ],
  "/__quillmoor/three/three.module.js": [
    "text/javascript",
    three("three.module.js"),
  ],
  "/__quillmoor/three/three.core.js": [
    "text/javascript",
    three("three.core.js"),
  ],
  "/__quillmoor/motion-scene.json": ["application/json", JSON.stringify(scene)],
  "/bench.js": ["text/javascript", readFileSync(bundle)],
  "/five-minutes.mp3": ["audio/mpeg", fiveMinuteMp3()],
};
const server = await servePages(pages);
const { origin } = server;

const browser = await launchBrowser({ args: ["--enable-precise-memory-info"] });
try {
  const page = await browser.context.newPage();
  await page.goto(origin);
  await page.waitForFunction(() => window.filmBench !== undefined);
  const film = await page.evaluate(() =>
    window.filmBench.encode(10, 1920, 1080),
  );
  const seconds = film.ms / 1000;
  console.log(
    `10 s 1080p30 MP4 in Chromium: ${seconds.toFixed(1)} s (goal under 20 s: ${verdict(film.ms < 20000)}), ` +
      `${(film.frames / seconds).toFixed(1)} frames/s, ${(film.bytes / 1e6).toFixed(1)} MB ` +
      `(${(film.bytes / 1e6 / seconds).toFixed(2)} MB/s written), heap ${((film.heapBytes ?? 0) / 1e6).toFixed(0)} MB, ` +
      `${machineNote()}`,
  );
  for (let round = 1; round <= 3; round += 1) {
    const wave = await page.evaluate(() =>
      window.filmBench.waveform("/five-minutes.mp3"),
    );
    console.log(
      `5-minute 192 kbit/s MP3 to waveform in Chromium, round ${round}: ${wave.ms.toFixed(0)} ms ` +
        `(${wave.seconds.toFixed(0)} s of sound; goal under 3000 ms: ${verdict(wave.ms < 3000)}), ${machineNote()}`,
    );
  }
} finally {
  await browser.close();
  server.close();
}
