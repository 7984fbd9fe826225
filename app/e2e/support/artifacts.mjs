// Screenshots kept as test artefacts in app/test-results/.
import { mkdir } from "node:fs/promises";
import { fileURLToPath } from "node:url";

export const resultsDir = fileURLToPath(new URL("../../test-results/", import.meta.url));

export async function screenshot(page, name) {
  await mkdir(resultsDir, { recursive: true });
  const path = `${resultsDir}${name}.png`;
  await page.screenshot({ path });
  return path;
}
