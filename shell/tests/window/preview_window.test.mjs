// The preview in the real window. Capture devices: a project's loopback preview frame gets the
// camera, microphone or screen only when the page's `allow` delegates them (a glasses project), and
// a frame without that delegation (a web project) is refused; WebKit's mock devices stand in. A new
// web project: its scene shows, the headset choice follows the preview, a click selects code.
//   node preview_window.test.mjs <path of the quillmoor executable> <artifacts folder>
import { createServer } from "node:http";
import { readFileSync, writeFileSync } from "node:fs";
import { Buffer } from "node:buffer";
import { join, resolve } from "node:path";
import assert from "node:assert/strict";

import { pageRendered, runWindowTest, startWindowSession, waitInPage } from "./webdriver.mjs";
import { openProjectWithPreview } from "./project.mjs";
import { previewPoint } from "../../../app/e2e/support/previewCamera.mjs";

// The frame's `allow` as the preview pane writes it, read from its source so the two cannot drift.
const pane = readFileSync(resolve(import.meta.dirname, "../../../app/src/preview/PreviewPane.tsx"), "utf8");
const quoted = (name) => new RegExp(`const ${name} =\\s*"([^"]*)"`).exec(pane)?.[1];
const webAllow = quoted("previewAllow");
const glassesAllow = webAllow + quoted("glassesAllow");

// A project's page: asks for the device named in its query and tells its parent what came of it.
const projectPage = `<!doctype html><meta charset="utf-8"><script>
const kind = new URLSearchParams(location.search).get("kind");
const ask = kind === "screen"
  ? () => navigator.mediaDevices.getDisplayMedia({ video: true })
  : () => navigator.mediaDevices.getUserMedia(kind === "camera" ? { video: true } : { audio: true });
Promise.resolve().then(ask).then(
  (stream) => { const tracks = stream.getTracks().map((t) => t.kind); stream.getTracks().forEach((t) => t.stop()); parent.postMessage({ kind, tracks }, "*"); },
  (error) => parent.postMessage({ kind, refused: error.name }, "*"));
</script>`;
await runWindowTest("window_preview", { seconds: 240 }, async ({ executable, artifacts, env, check, onTeardown }) => {
  const server = createServer((request, response) => {
    response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    response.end(projectPage);
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const origin = `http://127.0.0.1:${server.address().port}`;
  onTeardown(() => server.close());

  const shellWindow = await startWindowSession(executable, env);
  onTeardown(() => shellWindow.close());
  assert.ok(webAllow && glassesAllow.includes("camera"), "the preview pane's allow lists were not found");
  const { inPage } = shellWindow;
  await pageRendered(inPage);
  // Opens a project frame as the preview pane does and waits for its answer.
  const ask = (kind, allow) =>
    inPage(
      `const done = arguments[arguments.length - 1];
      const [url, allow] = [arguments[0], arguments[1]];
      const frame = document.createElement("iframe");
      frame.setAttribute("allow", allow);
      frame.src = url;
      const timer = setTimeout(() => done({ silent: true }), 20000);
      addEventListener("message", function answer(event) {
        if (event.source !== frame.contentWindow) return;
        removeEventListener("message", answer);
        clearTimeout(timer);
        frame.remove();
        done(event.data);
      });
      document.body.append(frame);`,
      `${origin}/?kind=${kind}`,
      allow,
    );

  await check("a glasses project's frame gets the camera it asks for", async () => {
    assert.deepEqual(await ask("camera", glassesAllow), { kind: "camera", tracks: ["video"] });
  });
  await check("a glasses project's frame gets the microphone", async () => {
    assert.deepEqual(await ask("microphone", glassesAllow), { kind: "microphone", tracks: ["audio"] });
  });
  for (const kind of ["camera", "microphone"])
    await check(`a web project's frame is refused the ${kind}`, async () => {
      const answer = await ask(kind, webAllow);
      assert.equal(answer.kind, kind, JSON.stringify(answer));
      assert.equal(answer.refused, "NotAllowedError", JSON.stringify(answer));
    });

  // A new web project in the window: its preview shows the scene, the preview's `ready` fills the
  // headset choice, and a click on an object in the preview selects its code.
  const { call } = shellWindow;
  const elementKey = "element-6066-11e4-a52e-4f735466cecf";
  const waitFor = (condition, what) => waitInPage(shellWindow, condition, what);

  await check("a new web project's preview shows its scene and the headset the preview reports", async () => {
    await openProjectWithPreview(shellWindow, "Window preview");
    const device = await waitFor(
      `document.querySelector('select[aria-label="Emulated headset"]')?.value`,
      "the headset choice",
    );
    assert.equal(device, "quest3");

    const frame = await call("POST", "/element", { using: "css selector", value: 'iframe[title="preview"]' });
    await call("POST", "/frame", { id: frame });
    const canvas = await waitFor(
      `document.body.dataset.ready === "true" && (() => {
        const c = document.getElementById("scene");
        const pixels = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        const colours = new Set();
        for (let i = 0; i < pixels.length; i += 4 * 97) colours.add(pixels[i] + "," + pixels[i + 1] + "," + pixels[i + 2]);
        return { width: c.width, height: c.height, colours: colours.size };
      })()`,
      "the preview's scene",
    );
    assert.ok(canvas.colours > 3, `the scene is drawn: ${JSON.stringify(canvas)}`);
    // The window draws the scene with WebGL: the orange cube stands at -0.8, 1.2, -1, seen from the
    // preview's camera.
    const { x, y } = previewPoint(canvas, [-0.8, 1.2, -1]);
    const cube = await waitFor(
      `[...document.getElementById("scene").getContext("2d").getImageData(${Math.round(x)}, ${Math.round(y)}, 1, 1).data]`,
      "the cube's colour",
    );
    assert.ok(cube[0] > 150 && cube[1] > 50 && cube[1] < 150 && cube[2] < 70, `the cube is orange: ${cube}`);
    writeFileSync(
      join(artifacts, "window-preview.png"),
      Buffer.from(await call("GET", "/screenshot"), "base64"),
    );

    // A real pointer clicks the cube.
    const scene = await call("POST", "/element", { using: "css selector", value: "#scene" });
    await call("POST", "/actions", {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            {
              type: "pointerMove",
              origin: { [elementKey]: scene[elementKey] },
              x: Math.round(x - canvas.width / 2),
              y: Math.round(y - canvas.height / 2),
            },
            { type: "pointerDown", button: 0 },
            { type: "pointerUp", button: 0 },
          ],
        },
      ],
    });
    await call("POST", "/frame/parent", {});
    await waitFor(`document.body.textContent.includes("↳ App.jsx:6")`, "the cube's code selected");
  });
});
