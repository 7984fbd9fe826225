// The asset library from the Assets tab, against the agent's 5,000-item catalogue: thumbnails, which
// variant a package opens with, paging, the 32 MiB preview limit and a 3D preview, an import that
// cannot be closed until cancelled, and imports that open a USD package in the workspace or select
// a GLB.
import assert from "node:assert/strict";
import { readFile, stat } from "node:fs/promises";
import { join } from "node:path";
import { describe, it } from "node:test";
import { eventually, screenshot } from "../support/index.mjs";
import { savedReport, workspaceDialog } from "../usd3d/usdPage.mjs";
import { assetRow, openAssets, projectWith, useAssetsServers } from "./assetsPage.mjs";

const timeout = 240_000;
const library = {};
const servers = useAssetsServers({ assetLibrary: library });

async function openLibrary(name) {
  const { id, root } = await projectWith(servers.agent, name, {});
  const app = await openAssets(servers, id, `library-${name.toLowerCase().replace(/\W+/g, "-")}-error`);
  await app.page.getByRole("button", { name: "Asset library", exact: true }).click();
  const dialog = app.page.getByRole("dialog", { name: "Asset library" });
  await dialog.getByText("5000 matching assets").waitFor();
  return { ...app, dialog, root };
}

const results = (dialog) => dialog.getByRole("region", { name: "Asset results" });
const chosen = (dialog) => dialog.getByRole("region", { name: "Selected asset" });

async function find(dialog, text) {
  await dialog.getByLabel("Search assets").fill(text);
  await dialog.getByRole("button", { name: "Search", exact: true }).click();
}

describe("the asset library", () => {
  it("chooses variants, pages and limits the 3D preview", { timeout }, async () => {
    const { page, dialog, close } = await openLibrary("Library choices");
    try {
      // Without a format filter a package of FBX, GLB and USD opens on its GLB.
      await find(dialog, "pallet jack");
      await results(dialog)
        .getByRole("button", { name: /^Warehouse pallet jack/, pressed: true })
        .waitFor();
      const selected = chosen(dialog);
      await selected.getByRole("heading", { name: "Warehouse pallet jack" }).waitFor();
      // The catalogue's thumbnails load: in the results and beside the chosen asset.
      for (const image of [results(dialog).locator("img").first(), selected.locator("img")]) {
        await image.scrollIntoViewIfNeeded();
        await eventually(
          () => image.evaluate((img) => img.complete && img.naturalWidth > 0),
          "the thumbnail loads",
        );
      }
      assert.match(await selected.getByRole("combobox").inputValue(), /\.glb$/);
      await selected.getByRole("button", { name: "Import asset" }).waitFor();
      await selected.getByRole("button", { name: "Preview in 3D", exact: true }).waitFor();

      // With the USD filter a package listing GLB first and USD second opens on its USD file.
      await dialog.getByLabel("Asset format").selectOption("usd");
      await find(dialog, "hospital bed");
      await selected.getByRole("heading", { name: "Hospital bed" }).waitFor();
      assert.equal(await selected.getByRole("combobox").inputValue(), "hospital_bed.usdz");
      await selected.getByRole("button", { name: "Import and inspect" }).waitFor();
      assert.equal(await selected.getByRole("button", { name: /^Preview in 3D/ }).count(), 0);

      // A package its licence keeps says why and cannot be imported.
      await find(dialog, "locked cabinet");
      await selected.getByText("Licence forbids copies.").waitFor();
      assert.ok(await selected.getByRole("button", { name: "Import and inspect" }).isDisabled());

      // Paging with an item of the first page chosen shows the new page's first item chosen.
      await dialog.getByLabel("Asset format").selectOption("");
      await find(dialog, "");
      const items = results(dialog).getByRole("listitem").getByRole("button");
      await items.nth(4).click();
      await items.nth(4).and(page.locator('[aria-pressed="true"]')).waitFor();
      await results(dialog).getByRole("button", { name: "Next" }).click();
      await items.first().and(page.locator('[aria-pressed="true"]')).waitFor();
      assert.match(await items.first().textContent(), /^Compact pallet jack 24Scenario · GLB, Blender$/);
      assert.equal(await results(dialog).locator('[aria-pressed="true"]').count(), 1);
      await screenshot(page, "library-second-page");

      // The preview budget: 40 MB is over it, 30 MB is under it and opens the 3D preview.
      await find(dialog, "large engine block");
      const over = selected.getByRole("button", { name: "Preview in 3D (32 MiB limit)" });
      await over.waitFor();
      assert.ok(await over.isDisabled());
      await find(dialog, "medium engine block");
      await selected.getByRole("button", { name: "Preview in 3D", exact: true }).click();
      await selected.getByText("12 triangles", { exact: true }).waitFor({ timeout: 90_000 });
      await selected.locator('canvas[role="img"]').waitFor();
      await screenshot(page, "library-3d-preview");
      await selected.getByRole("button", { name: "Close 3D preview" }).click();
      await selected.getByRole("button", { name: "Preview in 3D", exact: true }).waitFor();
    } finally {
      await close();
    }
  });

  it("keeps open during an import until cancelled, then closes", { timeout }, async () => {
    const { page, dialog, root, close } = await openLibrary("Library cancel");
    try {
      await find(dialog, "blank crate");
      const selected = chosen(dialog);
      await selected.getByRole("heading", { name: "Blank crate" }).waitFor();
      await selected.getByText("No preview supplied for this asset.").waitFor();
      library.delayMs = 120_000;
      await selected.getByRole("button", { name: "Import asset" }).click();
      await selected.getByRole("button", { name: "Downloading and checking…" }).waitFor();
      await page.keyboard.press("Escape");
      await selected.getByRole("button", { name: "Cancel download" }).waitFor();
      assert.ok(await dialog.isVisible(), "Escape leaves the dialog open during an import");
      assert.ok(await dialog.getByRole("button", { name: "Close", exact: true }).isDisabled());
      await selected.getByRole("button", { name: "Cancel download" }).click();
      await selected.getByRole("alert").waitFor();
      await selected.getByRole("button", { name: "Import asset" }).waitFor();
      await screenshot(page, "library-cancelled");
      await assert.rejects(stat(join(root, "assets/library/crate.glb")), { code: "ENOENT" });
      await dialog.getByRole("button", { name: "Close", exact: true }).click();
      await dialog.waitFor({ state: "detached" });
    } finally {
      library.delayMs = 0;
      await close();
    }
  });

  it("imports a GLB into the list and a USD package into the workspace", { timeout }, async () => {
    const { page, dialog, root, close } = await openLibrary("Library imports");
    try {
      await find(dialog, "blank crate");
      await chosen(dialog).getByRole("button", { name: "Import asset" }).click();
      await dialog.waitFor({ state: "detached" });
      await assetRow(page, "assets/library/crate.glb").and(page.locator('[aria-pressed="true"]')).waitFor();
      await page.getByText("12 triangles", { exact: true }).waitFor({ timeout: 60_000 });
      await screenshot(page, "library-glb-imported");

      await page.getByRole("button", { name: "Close asset preview" }).click();
      await page.getByRole("button", { name: "Asset library", exact: true }).click();
      await dialog.getByText("5000 matching assets").waitFor();
      await dialog.getByLabel("Asset format").selectOption("usd");
      await find(dialog, "hospital bed");
      await chosen(dialog).getByRole("button", { name: "Import and inspect" }).click();
      const workspace = workspaceDialog(page);
      await workspace.getByText("USD scene · assets/library/hospital_bed.usdz").waitFor();
      assert.ok((await stat(join(root, "assets/library/hospital_bed.usdz"))).size > 0);
      await workspace.getByRole("button", { name: "Edit scene" }).click();
      await workspace.getByRole("region", { name: "Objects" }).getByRole("button").first().waitFor();
      await screenshot(page, "library-usdz-workspace");

      // Unpacked to a text copy that reads what it needs from the package beside it.
      await workspace.getByRole("button", { name: "Export…" }).click();
      await workspace.getByRole("combobox", { name: "Format" }).selectOption({ label: "USD text (.usda)" });
      const output = "assets/library/hospital_bed.converted.usda";
      assert.equal(await workspace.getByRole("textbox", { name: "Save as" }).inputValue(), output);
      await workspace.getByRole("button", { name: "Export scene" }).click();
      const report = await savedReport(workspace, output);
      await report.getByText(/keep the package beside it\.$/).waitFor();
      assert.match(await readFile(join(root, output), "utf8"), /^#usda 1\.0/);
      await screenshot(page, "library-usdz-unpacked");
    } finally {
      await close();
    }
  });
});
