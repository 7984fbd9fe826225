// Capture in the built page with the stand-ins: Capture pressed until the capture sheet shows the
// preview's picture, decoded (target under 400 ms), the sheet closed between rounds.
import {
  createProject,
  launchGateGone,
  machineNote,
  openPage,
  pageDir,
  reportTimes,
  requireBuiltPage,
  startPageServer,
} from "../page/measure.mjs";
import { startStandinAgent } from "../../app/e2e/support/index.mjs";

const targetMs = 400;
const warmUps = 2;
const runs = 12;

requireBuiltPage();

/** Opens the project and starts its preview; answers once the preview frame has drawn. */
async function previewShown(page) {
  await launchGateGone(page);
  await page
    .getByRole("list", { name: "Files" })
    .getByRole("button", { name: "App.jsx", exact: true })
    .waitFor({ timeout: 30_000 });
  await page
    .getByRole("group", { name: "View" })
    .getByRole("button", { name: " Preview" })
    .click();
  const handle = await page
    .locator('iframe[title="preview"]')
    .elementHandle({ timeout: 30_000 });
  const frame = await handle.contentFrame();
  await frame.locator("body[data-ready=true]").waitFor({ timeout: 30_000 });
}

/** One press of Capture until the sheet's picture is in the page; the sheet is closed again. */
async function captureToSheet(page) {
  const ms = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const shown = () =>
          document.querySelector(
            '[role="dialog"][aria-label="A capture of the preview"] img',
          );
        let start;
        // Set before the press, so no drawing can slip past it.
        new MutationObserver((_, observer) => {
          const picture = shown();
          if (!picture) return;
          observer.disconnect();
          // Shown once its picture is decoded and can be drawn.
          picture.decode().then(() => resolve(performance.now() - start));
        }).observe(document.body, { childList: true, subtree: true });
        const button = [...document.querySelectorAll("button")].find(
          (b) => b.textContent.trim() === "Capture",
        );
        start = performance.now();
        button.click();
      }),
  );
  const sheet = page.getByRole("dialog", { name: "A capture of the preview" });
  await sheet.getByRole("button", { name: "Close", exact: true }).click();
  await sheet.waitFor({ state: "detached" });
  return ms;
}

const server = await startPageServer(pageDir);
const agent = await startStandinAgent({ pageOrigin: server.origin, speed: 20 });
try {
  console.log(machineNote());
  const id = await createProject(agent, "Capture bench");
  const { page, close } = await openPage(server, agent, `/projects/${id}`);
  try {
    await previewShown(page);
    const times = [];
    for (let round = 0; round < warmUps + runs; round += 1) {
      const ms = await captureToSheet(page);
      if (round >= warmUps) times.push(ms);
    }
    reportTimes("Capture pressed to the capture sheet shown", times, targetMs);
  } finally {
    await close();
  }
} finally {
  await agent.close();
  await server.close();
}
