// The USD preview inside the workspace, from the Assets tab: the still scene built in the page and
// the agent's animated GLB, both picking a box by a click, outlining it and bringing it into view
// with "Focus selection"; empty space and a drag clear or keep nothing; the animated preview's
// notes on what the conversion left out, and the way back to the still scene.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { eventually, screenshot } from "../support/index.mjs";
import { canvasColours, openAssets, projectWith, useAssetsServers } from "../assets3d/assetsPage.mjs";
import { BLUE, RED, twoBoxes } from "./scenes.mjs";
import { OUTLINE, clickColour, openScene } from "./usdPage.mjs";

const timeout = 240_000;
const servers = useAssetsServers();
const colours = { red: RED, blue: BLUE, outline: OUTLINE };

/** Checks picking, the outline and "Focus selection" of `colour`'s box in `canvas`. */
async function pickAndFocus(page, workspace, canvas, { colour, name, prim, shot }) {
  // The scene's frame may still be on its way when the hint shows: a frame drawn while the
  // geometry arrived can hold the canvas until then.
  let before;
  await eventually(async () => {
    before = await canvasColours(page, canvas, colours);
    return before.share.red > 0.002 && before.share.blue > 0.002;
  }, "both boxes drawn");
  assert.equal(before.share.outline, 0);
  await clickColour(page, canvas, colour);
  await workspace.getByText(prim, { exact: true }).waitFor();
  await eventually(
    async () => (await canvasColours(page, canvas, colours)).share.outline > 0,
    "the outline is drawn",
  );
  await screenshot(page, `${shot}-selected`);
  await workspace.getByRole("button", { name: "Focus selection" }).click();
  await eventually(
    async () => (await canvasColours(page, canvas, colours)).share[name] > 2 * before.share[name],
    `the selected box fills more of the view after Focus selection`,
  );
  await screenshot(page, `${shot}-focused`);
}

describe("the USD preview", () => {
  it("picks, outlines and focuses a box of the still scene", { timeout }, async () => {
    const path = "public/models/boxes.usda";
    const { id } = await projectWith(servers.agent, "Still boxes", { [path]: twoBoxes() });
    const app = await openAssets(servers, id, "usd-still-error");
    const { page } = app;
    try {
      const workspace = await openScene(page, path);
      await workspace.getByRole("button", { name: "Edit scene" }).click();
      await workspace
        .getByText("Click to select · Drag to orbit · Scroll to zoom")
        .waitFor({ timeout: 60_000 });
      assert.equal(await workspace.getByRole("button", { name: "Play its animation" }).count(), 0);
      const canvas = workspace.locator('canvas[aria-label^="USD scene. Click an object"]');
      await pickAndFocus(page, workspace, canvas, {
        colour: RED,
        name: "red",
        prim: "/World/Red/Body",
        shot: "usd-still",
      });

      // A drag of 6 px orbits and selects nothing else; a click on empty space clears the selection.
      const box = await canvas.boundingBox();
      await page.mouse.move(box.x + 8, box.y + 8);
      await page.mouse.down();
      await page.mouse.move(box.x + 14, box.y + 8);
      await page.mouse.up();
      await workspace.getByText("/World/Red/Body", { exact: true }).waitFor();
      await canvas.click({ position: { x: 4, y: 4 } });
      await workspace.getByText("Choose an object above to see its position, rotation and scale.").waitFor();
      await eventually(
        async () => (await canvasColours(page, canvas, colours)).share.outline === 0,
        "the outline goes",
      );
    } finally {
      await app.close();
    }
  });

  it(
    "plays the animated scene as the agent's GLB, picks in it and lists its differences",
    { timeout },
    async () => {
      const path = "public/models/moving.usda";
      const { id } = await projectWith(servers.agent, "Moving boxes", {
        [path]: twoBoxes({ moving: true, broken: 40 }),
      });
      const app = await openAssets(servers, id, "usd-animated-error");
      const { page } = app;
      try {
        const workspace = await openScene(page, path);
        await workspace.getByRole("button", { name: "Edit scene" }).click();
        await workspace.getByRole("button", { name: "Play its animation" }).click({ timeout: 60_000 });
        const canvas = workspace.locator('canvas[aria-label^="Model preview. Click an object"]');
        // Converting the scene and drawing it in software took over a minute on two busy cores.
        await workspace.getByText(/^[\d,]+ triangles$/).waitFor({ timeout: 150_000 });
        // The first five unreadable meshes are named, one more note counts the other 35.
        const differences = workspace.getByText("Preview differences (6)");
        await differences.click();
        await workspace
          .getByText("This web preview may differ from the original USD scene. Your source is unchanged.")
          .waitFor();
        await screenshot(page, "usd-animated-differences");
        await differences.click();
        await pickAndFocus(page, workspace, canvas, {
          colour: BLUE,
          name: "blue",
          prim: "/World/Blue/Body",
          shot: "usd-animated",
        });
        // The still scene reads every mesh itself: the ones it cannot read are left out, the rest shown.
        await workspace.getByRole("button", { name: "Show the still scene" }).click();
        await workspace.getByRole("button", { name: "Play its animation" }).waitFor({ timeout: 60_000 });
        await workspace
          .locator('canvas[aria-label^="USD scene. Click an object"]')
          .waitFor({ timeout: 60_000 });
        assert.equal(await workspace.getByText(/^This scene could not be shown/).count(), 0);
      } finally {
        await app.close();
      }
    },
  );
});
