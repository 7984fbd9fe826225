// The USD workspace opened from the Assets tab, and clicks on what a preview canvas shows.
import { assetRow, canvasColours } from "../assets3d/assetsPage.mjs";

export const OUTLINE = [52, 211, 153];

/**
 * The workspace dialog, whatever file it is on: it takes the name of the file it shows, which
 * changes when it goes on to a layer it saved.
 */
export const workspaceDialog = (page) =>
  page.getByRole("dialog").filter({ has: page.getByText(/^USD scene · /) });

/** Selects the scene's row, presses "Open scene" and answers the workspace dialog. */
export async function openScene(page, path) {
  await assetRow(page, path).click();
  await page.getByRole("button", { name: "Open scene" }).click();
  const workspace = workspaceDialog(page);
  // The workspace's code and module load with the dialog: half a minute was short on a busy machine.
  await workspace.getByText(`USD scene · ${path}`).waitFor({ timeout: 120_000 });
  return workspace;
}

/** Clicks the canvas at the centre of the pixels near `colour`; fails when none are drawn. */
export async function clickColour(page, canvas, colour) {
  const { centre } = await canvasColours(page, canvas, { colour });
  if (!centre.colour) throw new Error(`nothing of ${colour} is drawn`);
  await canvas.click({ position: { x: centre.colour.x, y: centre.colour.y } });
}

/** Waits for the workspace's report to open with "Saved <output> (… MB)"; answers the report. */
export async function savedReport(workspace, output) {
  const report = workspace.getByRole("region", { name: "USD conversion report" });
  const escaped = output.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  await report.getByText(new RegExp(`^Saved ${escaped} \\(\\d+\\.\\d{2} MB\\)$`)).waitFor();
  return report;
}
