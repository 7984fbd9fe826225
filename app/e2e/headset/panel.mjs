// The Headset panel of a project's preview, as the headset suite and its benchmarks reach it.
import { decodeQr } from "../support/index.mjs";

/** Switches to the preview, once the project's packages are installed. */
export async function showPreview(page) {
  const button = page.getByRole("group", { name: "View" }).getByRole("button", { name: "Preview" });
  await button.click({ timeout: 60_000 });
  await page
    .getByRole("group", { name: "View" })
    .locator('button[aria-pressed="true"]', { hasText: "Preview" })
    .waitFor();
}

/** Opens the Headset panel of the project's preview. */
export async function openPanel(page) {
  await showPreview(page);
  const toggle = page.getByRole("button", { name: "Headset", exact: true });
  await toggle.waitFor();
  await toggle.click();
  const panel = page.getByRole("dialog", { name: "Open on a headset" });
  await panel.waitFor();
  return panel;
}

export const qrImage = (panel) => panel.getByRole("img", { name: "QR code for the headset link" });

/** Shares the preview on Wi-Fi; answers the link its QR code carries. */
export async function share(panel) {
  await panel.getByRole("button", { name: "Share on Wi-Fi" }).click();
  await qrImage(panel).waitFor();
  return decodeQr(qrImage(panel));
}
