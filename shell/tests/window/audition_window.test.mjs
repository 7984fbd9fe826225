// A Draco + KTX2 model auditioned from the Assets tab in the real window: the Draco decoder and
// the Basis transcoder come from the window's own asset protocol, their WebAssembly is compiled on
// the page thread under the window's policy and instantiated in their workers (started from blob
// addresses, where this WebKit never settles a compile of its own), and the textured model is
// drawn on screen.
//   node audition_window.test.mjs <path of the quillmoor executable> <artifacts folder>
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";

import { openNewProject, runWindowTest, startWindowSession, waitInPage, keepScreenshot } from "./webdriver.mjs";
import { texturedGrids } from "../../../bench/content3d/glbModels.mjs";

const MODEL = "public/models/checker.glb";
const DECODERS = ["draco_wasm_wrapper", "draco_decoder", "basis_transcoder"];

/**
 * In the page: the pixels of a window screenshot (base64 PNG) inside the box of the element the
 * selector finds: how many are in the picture's two colours and how many differ from the
 * background.
 */
const countColours = `const done = arguments[arguments.length - 1];
  const box = document.querySelector(arguments[1]).getBoundingClientRect();
  const image = new Image();
  image.onload = () => {
    const scale = image.width / window.innerWidth;
    const [x, y, width, height] = [box.x, box.y, box.width, box.height].map((v) => Math.round(v * scale));
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    context.drawImage(image, x, y, width, height, 0, 0, width, height);
    const data = context.getImageData(0, 0, width, height).data;
    let orange = 0, blue = 0, drawn = 0;
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
      if (Math.abs(r - 23) + Math.abs(g - 23) + Math.abs(b - 23) > 40) drawn += 1;
      if (r > b + 60) orange += 1;
      else if (b > r + 60) blue += 1;
    }
    done({ orange, blue, drawn, pixels: data.length / 4 });
  };
  image.onerror = () => done("the screenshot did not decode");
  image.src = "data:image/png;base64," + arguments[0];`;

await runWindowTest(
  "window_audition",
  { seconds: 420 },
  async ({ executable, artifacts, home, env, check, onTeardown }) => {
    const { glb, triangles } = await texturedGrids({
      triangles: 2048,
      textureSize: 256,
      draco: true,
      ktx2: true,
    });
    const projects = join(home, "projects");
    env.QUILLMOOR_PROJECTS_ROOT = projects;
    const session = await startWindowSession(executable, env);
    onTeardown(() => session.close());
    const { inPage } = session;

    const id = await openNewProject(session, "Window audition");
    mkdirSync(join(projects, id, "public/models"), { recursive: true });
    writeFileSync(join(projects, id, MODEL), glb);
    // Every address the page fetches from here on: the loaders fetch their decoders on this thread.
    await inPage(`const done = arguments[arguments.length - 1];
    const fetchOf = window.fetch;
    window.fetchedAddresses = [];
    window.fetch = (input, init) => {
      window.fetchedAddresses.push(typeof input === "string" ? input : input.url ?? String(input));
      return fetchOf(input, init);
    };
    done();`);

    const failureShot = async (error) => {
      await keepScreenshot(session, artifacts, "window-audition-failed.png");
      throw error;
    };
    await check("the model is auditioned from the Assets tab and drawn with its texture", () =>
      audition().catch(failureShot),
    );
    async function audition() {
      await waitInPage(
        session,
        `[...document.querySelectorAll('[role="tab"]')].some((t) => t.textContent.trim() === "Assets")`,
        "the Assets tab",
      );
      // A tab switches on its click handler alone: no pointer needed.
      await inPage(`const done = arguments[arguments.length - 1];
        [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.trim() === "Assets").click();
        done();`);
      const row = `document.querySelector('button[aria-pressed][title=${JSON.stringify(MODEL)}]')`;
      await waitInPage(session, row, "the model's row in the assets list");
      await inPage(`const done = arguments[arguments.length - 1];
        ${row}.click();
        done();`);
      const shown = await waitInPage(
        session,
        `(() => {
        const text = document.body.textContent;
        const failed = text.match(/This model could not be previewed: [^.]*\\./);
        if (failed) return failed[0];
        return text.includes(${JSON.stringify(`${triangles.toLocaleString("en-US")} triangles`)}) && "decoded";
      })()`,
        "the audition",
        120_000,
      );
      assert.equal(shown, "decoded");
      const canvas = 'canvas[role="img"][aria-label^="Model preview."]';
      await inPage(
        `const done = arguments[arguments.length - 1];
        document.querySelector(arguments[0]).scrollIntoView({ block: "center" });
        requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
        canvas,
      );
      const shot = await keepScreenshot(session, artifacts, "window-audition.png");
      const colours = await inPage(countColours, shot, canvas);
      assert.equal(typeof colours, "object", String(colours));
      // The grid fills a good part of the view, in both of its texture's colours.
      assert.ok(colours.drawn > colours.pixels * 0.1, `drawn pixels: ${JSON.stringify(colours)}`);
      assert.ok(colours.orange > 500 && colours.blue > 500, `texture pixels: ${JSON.stringify(colours)}`);
    }

    await check(
      "the decoders come from the window's asset protocol, its WebAssembly typed as such",
      async () => {
        const served = await inPage(`const done = arguments[arguments.length - 1];
      (async () => {
        const decoders = window.fetchedAddresses.filter((address) => /draco|basis/.test(address));
        const answers = [];
        for (const address of decoders) {
          const response = await fetch(address);
          answers.push({ address, status: response.status, type: response.headers.get("content-type") });
        }
        return { origin: location.protocol + "//" + location.host, answers };
      })().then(done, (e) => done({ failed: String(e) }));`);
        assert.equal(served.failed, undefined, served.failed);
        const { origin, answers } = served;
        assert.doesNotMatch(origin, /^https?:/, "the page is served by the window's own scheme");
        for (const name of DECODERS)
          assert.ok(
            answers.some(({ address }) => address.includes(`/assets/${name}`)),
            `${name} was not fetched: ${JSON.stringify(answers)}`,
          );
        for (const { address, status, type } of answers) {
          assert.ok(address.startsWith(`${origin}/assets/`), `${address} is not the window's own`);
          assert.equal(status, 200, address);
          if (address.endsWith(".wasm")) assert.match(type, /^application\/wasm/, address);
          else assert.match(type, /javascript/, address);
        }
      },
    );
  },
);
