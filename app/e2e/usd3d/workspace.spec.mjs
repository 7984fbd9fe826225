// The USD workspace from the Assets tab against the agent's USD runtime: a rotation queued and
// saved as an edit layer the preview then shows; exports with their report, one of them combining
// the layers into one; a glTF model exported as USD.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, it } from "node:test";
import { screenshot } from "../support/index.mjs";
import { assetRow, openAssets, projectWith, useAssetsServers } from "../assets3d/assetsPage.mjs";
import { boxGlb, validationErrors } from "../assets3d/models.mjs";
import { twoBoxes } from "./scenes.mjs";
import { openScene, savedReport, workspaceDialog } from "./usdPage.mjs";

const timeout = 240_000;
const servers = useAssetsServers();
const stillCanvas = 'canvas[aria-label^="USD scene. Click an object"]';

describe("the USD workspace", () => {
  it("saves a rotation as an edit layer and exports the scene with a report", { timeout }, async () => {
    const path = "public/models/scene.usda";
    const { id, root } = await projectWith(servers.agent, "Scene edits", { [path]: twoBoxes() });
    const app = await openAssets(servers, id, "usd-workspace-edit-error");
    const { page } = app;
    try {
      const workspace = await openScene(page, path);
      await workspace.getByRole("button", { name: "Edit scene" }).click();
      const objects = workspace.getByRole("region", { name: "Objects" });
      await objects.getByRole("button", { name: /^Red/ }).click();
      await workspace.getByText("/World/Red", { exact: true }).waitFor();
      await workspace.getByLabel("Rotation Y").fill("90");
      await workspace
        .getByRole("group", { name: "Position, rotation and scale" })
        .getByRole("button", { name: "Add change" })
        .click();
      await workspace.getByText("Preview shows the saved scene. Save your change to update it.").waitFor();
      await workspace.getByText("1 unsaved change").waitFor();
      const previewBefore = await workspace.locator(stillCanvas).elementHandle({ timeout: 60_000 });
      await screenshot(page, "usd-workspace-queued");
      await workspace.getByRole("button", { name: "Save changes" }).click();

      const layer = "public/models/scene.edits.usda";
      await workspace.getByText(`USD scene · ${layer}`).waitFor();
      const written = await readFile(join(root, layer), "utf8");
      assert.match(written, /subLayers = \[\s*@\.\/scene\.usda@|@scene\.usda@/);
      assert.match(written, /over "Red"/);
      assert.match(written, / xformOp:orient:quillmoor = \(0\.707\d*, 0, 0\.707\d*, 0\)/);
      assert.equal(await readFile(join(root, path), "utf8"), twoBoxes(), "the source scene is unchanged");
      // The preview is built again for the edit layer.
      await page.waitForFunction((canvas) => !canvas.isConnected, previewBefore);
      await workspace.locator(stillCanvas).waitFor({ timeout: 60_000 });
      await objects.getByRole("button", { name: /^Red/ }).click();
      assert.equal(await workspace.getByLabel("Rotation Y").inputValue(), "90");
      await screenshot(page, "usd-workspace-saved");

      // A whole-scene export as a web model, with its report; the copy is a valid glTF model.
      await workspace.getByRole("button", { name: "Export…" }).click();
      await workspace.getByRole("combobox", { name: "Format" }).selectOption({ label: "Web model (.glb)" });
      const output = "public/models/scene.converted.glb";
      assert.equal(await workspace.getByRole("textbox", { name: "Save as" }).inputValue(), output);
      await workspace.getByRole("button", { name: "Export scene" }).click();
      await savedReport(workspace, output);
      assert.deepEqual(await validationErrors(await readFile(join(root, output))), []);
      await screenshot(page, "usd-workspace-exported");

      // Combined into one text layer: the edit layer's rotation merged into the boxes it placed.
      await workspace.getByRole("combobox", { name: "Format" }).selectOption({ label: "USD text (.usda)" });
      await workspace.getByText("Advanced export settings").click();
      await workspace.getByLabel("Combine layers into one scene").check();
      const combined = "public/models/scene.converted.usda";
      assert.equal(await workspace.getByRole("textbox", { name: "Save as" }).inputValue(), combined);
      await workspace.getByRole("button", { name: "Export scene" }).click();
      await savedReport(workspace, combined);
      const flat = await readFile(join(root, combined), "utf8");
      assert.doesNotMatch(flat, /subLayers/);
      assert.doesNotMatch(flat, /over "/);
      assert.match(flat, /def Xform "Red"/);
      assert.match(flat, /def Xform "Blue"/);
      assert.match(flat, /xformOp:orient:quillmoor = \(0\.707\d*, 0, 0\.707\d*, 0\)/);
      await screenshot(page, "usd-workspace-combined");
    } catch (error) {
      await screenshot(page, "usd-workspace-failed");
      throw error;
    } finally {
      await app.close();
    }
  });

  it("exports a glTF model as USD", { timeout }, async () => {
    const model = "public/models/crate.glb";
    const { id, root } = await projectWith(servers.agent, "Model to USD", { [model]: await boxGlb() });
    const app = await openAssets(servers, id, "usd-workspace-gltf-error");
    const { page } = app;
    try {
      await assetRow(page, model).click();
      await page.getByRole("button", { name: "Export as USD" }).click();
      const workspace = workspaceDialog(page);
      await workspace.getByText(`USD scene · ${model}`).waitFor();
      assert.equal(await workspace.getByRole("button", { name: "Edit scene" }).count(), 0);
      await workspace.getByRole("button", { name: "Export…" }).click();
      assert.equal(await workspace.getByRole("combobox", { name: "Include" }).count(), 0);
      const formats = await workspace
        .getByRole("combobox", { name: "Format" })
        .locator("option")
        .allTextContents();
      assert.deepEqual(formats, ["USD binary (.usdc)", "USD text (.usda)", "USD package (.usdz)"]);
      await workspace.getByRole("combobox", { name: "Format" }).selectOption({ label: "USD text (.usda)" });
      const output = "public/models/crate.converted.usda";
      await workspace.getByRole("button", { name: "Export scene" }).click();
      await savedReport(workspace, output);
      const written = await readFile(join(root, output), "utf8");
      assert.match(written, /^#usda 1\.0/);
      assert.match(written, /def Mesh /);
      await screenshot(page, "usd-workspace-from-gltf");
      await workspace.getByRole("button", { name: "Close", exact: true }).click();
      await workspace.waitFor({ state: "detached" });
      await assetRow(page, output).waitFor();
    } catch (error) {
      await screenshot(page, "usd-workspace-failed");
      throw error;
    } finally {
      await app.close();
    }
  });
});
