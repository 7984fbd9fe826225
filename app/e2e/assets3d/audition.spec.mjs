// The glTF audition from the Assets tab: compressed geometry (Draco, meshopt) and KTX2 textures
// (ETC1S, UASTC) decoded by the decoders served with the page and drawn; the audition's limits; and
// closing it, whether decoded or still waiting for its decoder, leaves no worker behind.
/* global WebAssembly -- in the page */
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { eventually, screenshot } from "../support/index.mjs";
import { pageTaskDone } from "../support/pageWaits.mjs";
import { assetRow, canvasColours, openAssets, projectWith, useAssetsServers } from "./assetsPage.mjs";
import {
  CHECKER,
  boxGlb,
  morphBoxGlb,
  negativeClipGlb,
  texturedBoxGlb,
  validationErrors,
} from "./models.mjs";

const timeout = 240_000;
const servers = useAssetsServers();
const folder = "public/models";
const previewCanvas = (page) => page.locator('canvas[role="img"][aria-label^="Model preview."]');

/**
 * Opens a model's row and waits until the audition shows its triangle count: on two busy cores,
 * compiling the decoders and drawing in software takes well over a minute.
 */
async function audition(page, path, triangles = "12 triangles") {
  await assetRow(page, path).click();
  await page.getByText(triangles, { exact: true }).waitFor({ timeout: 180_000 });
}

async function closePreview(page) {
  await page.getByRole("button", { name: "Close asset preview" }).click();
  await previewCanvas(page).waitFor({ state: "detached" });
}

describe("the glTF audition", () => {
  it("decodes and draws Draco, meshopt and KTX2 models", { timeout }, async () => {
    const models = [
      ["draco", { geometry: "draco" }, false],
      ["meshopt", { geometry: "meshopt" }, false],
      ["etc1s", { texture: "etc1s" }, true],
      ["uastc", { texture: "uastc" }, true],
      ["draco-uastc", { geometry: "draco", texture: "uastc" }, true],
      ["meshopt-etc1s", { geometry: "meshopt", texture: "etc1s" }, true],
    ];
    const files = {};
    for (const [name, form] of models) {
      const glb = await boxGlb(form);
      assert.deepEqual(await validationErrors(glb), [], `${name} is a valid glTF model`);
      files[`${folder}/${name}.glb`] = glb;
    }
    const { id } = await projectWith(servers.agent, "Compressed models", files);
    const app = await openAssets(servers, id, "audition-decode-error");
    const { page } = app;
    try {
      for (const [name, , textured] of models) {
        await audition(page, `${folder}/${name}.glb`);
        // The model's details are read without decoding its compressed geometry or textures.
        await page.getByText("No skeletal rig in this file").waitFor();
        await page.getByText("0 animation clips").waitFor();
        const canvas = previewCanvas(page);
        await canvas.scrollIntoViewIfNeeded();
        const seen = await canvasColours(page, canvas, CHECKER);
        await screenshot(page, `audition-${name}`);
        assert.ok(seen.drawn > 0.05, `${name}: the box covers ${seen.drawn} of the canvas`);
        if (textured) {
          assert.ok(
            seen.share.a > 0.01 && seen.share.b > 0.01,
            `${name}: both checker colours drawn (${JSON.stringify(seen)})`,
          );
        } else {
          assert.ok(seen.share.a < 0.005 && seen.share.b < 0.005, `${name}: no checker without a texture`);
        }
        await closePreview(page);
      }
    } finally {
      await app.close();
    }
  });

  it("shows each limit of a model as its own message", { timeout }, async () => {
    const cases = [
      [
        "wide.glb",
        await texturedBoxGlb(8193, 16),
        "The textures exceed the preview memory budget. Export smaller textures for this preview.",
      ],
      [
        "backwards.glb",
        await negativeClipGlb(),
        "The model contains an invalid animation duration. Check its keyframes and export it again.",
      ],
    ];
    const { id } = await projectWith(servers.agent, "Model limits", {
      ...Object.fromEntries(cases.map(([name, glb]) => [`${folder}/${name}`, glb])),
      [`${folder}/faces.glb`]: await morphBoxGlb(300),
    });
    const app = await openAssets(servers, id, "audition-limits-error");
    const { page } = app;
    try {
      for (const [name, , text] of cases) {
        await assetRow(page, `${folder}/${name}`).click();
        await page
          .getByRole("alert")
          .getByText(`This model could not be previewed: ${text}`)
          .waitFor({ timeout: 60_000 });
        await page.getByRole("button", { name: "Retry preview" }).waitFor();
        await closePreview(page);
      }
      await audition(page, `${folder}/faces.glb`);
      await page.getByRole("heading", { name: "Morph controls (256)" }).waitFor();
      await page.getByText("Showing the first 256 morph controls.").waitFor();
      assert.equal(await page.getByRole("slider", { name: /^shape_\d+ \(Face\)$/ }).count(), 256);
      await page.getByLabel("Find a control").fill("SHAPE_255");
      assert.equal(await page.getByRole("slider", { name: /^shape_\d+ \(Face\)$/ }).count(), 1);
      await page.getByLabel("Find a control").fill("shape_256");
      await page.getByText("No matching morph controls.").waitFor();
      await screenshot(page, "audition-morph-limit");
    } finally {
      await app.close();
    }
  });

  it("leaves no decoder worker once closed, decoded or waiting for its decoder", { timeout }, async () => {
    const { id } = await projectWith(servers.agent, "Workers", {
      [`${folder}/packed.glb`]: await boxGlb({ geometry: "draco", texture: "etc1s" }),
      [`${folder}/held.glb`]: await boxGlb({ geometry: "draco" }),
      [`${folder}/plain.glb`]: await boxGlb(),
    });
    let release;
    const held = new Promise((resolve) => (release = resolve));
    let holding = false;
    const app = await openAssets(servers, id, "audition-workers-error", async (context) => {
      await context.route(/draco_decoder[^/]*\.wasm$/, async (route) => {
        if (holding) await held;
        await route.fallback();
      });
      // Keeps the size of each decoder the page has compiled, and counts the workers it starts.
      await context.addInitScript(() => {
        const compile = WebAssembly.compile;
        window.__compiled = [];
        WebAssembly.compile = function (bytes, ...rest) {
          return compile.call(this, bytes, ...rest).finally(() => window.__compiled.push(bytes.byteLength));
        };
        window.__workersStarted = 0;
        window.Worker = class extends window.Worker {
          constructor(...args) {
            super(...args);
            window.__workersStarted += 1;
          }
        };
      });
    });
    const { page } = app;
    try {
      // Decoded: one Draco and one KTX2 worker while shown, none once closed.
      await audition(page, `${folder}/packed.glb`);
      assert.equal(page.workers().length, 2);
      await closePreview(page);
      await eventually(() => page.workers().length === 0, "the decoded model's workers end");

      // Closed while the Draco decoder is still on its way: a decoder that arrives later starts no
      // worker for the closed preview.
      holding = true;
      const decoderAsked = page.waitForRequest(/draco_decoder[^/]*\.wasm$/);
      await assetRow(page, `${folder}/held.glb`).click();
      await decoderAsked;
      await page.getByText("Decoding model and textures…").waitFor();
      await closePreview(page);
      const decoderArrived = page.waitForResponse(/draco_decoder[^/]*\.wasm$/);
      const compiledBefore = await page.evaluate(() => window.__compiled.length);
      const startedBefore = await page.evaluate(() => window.__workersStarted);
      release();
      // The decoder's size, from the page server: the browser need not keep the body it handed over.
      const decoderBytes = (await (await fetch((await decoderArrived).url())).arrayBuffer()).byteLength;
      await audition(page, `${folder}/plain.glb`);
      // The closed loader would start its worker right after the late decoder is compiled.
      await page.waitForFunction(
        ([before, size]) => window.__compiled.slice(before).includes(size),
        [compiledBefore, decoderBytes],
        { timeout: 180_000 },
      );
      await pageTaskDone(page);
      assert.equal(await page.evaluate(() => window.__workersStarted), startedBefore, "no worker started");
      assert.deepEqual(
        page.workers().map((worker) => worker.url()),
        [],
      );
      await screenshot(page, "audition-no-workers");
    } finally {
      release();
      await app.close();
    }
  });
});
