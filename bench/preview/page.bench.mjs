// The preview in the built page with the stand-ins: Preview pressed until the preview reports
// `ready` (target under 1.5 s), and a changed 2,000-object `tree` answer until the scene panel
// shows it (target under 50 ms).
import {
  createProject,
  launchGateGone,
  machineNote,
  pageDir,
  openPage,
  reportTimes,
  requireBuiltPage,
  startPageServer,
} from "../page/measure.mjs";
import { startStandinAgent } from "../../app/e2e/support/index.mjs";

const readyTargetMs = 1500;
const treeTargetMs = 50;
const readyRuns = 5;
const treeRuns = 15;
const treeSize = 2000;

requireBuiltPage();

/** In the page, before its own scripts: the time of the latest `ready` from any frame. */
function watchReady() {
  window.addEventListener("message", (event) => {
    if (event.data?.type === "quillmoor-xr" && event.data.op === "ready")
      window.__readyAt ??= performance.now();
  });
}

async function openProject(server, agent, id) {
  const opened = await openPage(server, agent, `/projects/${id}`, {
    watch: watchReady,
  });
  await launchGateGone(opened.page);
  await opened.page
    .getByRole("list", { name: "Files" })
    .getByRole("button", { name: "App.jsx", exact: true })
    .waitFor();
  return opened;
}

const previewButton = (page) =>
  page
    .getByRole("group", { name: "View" })
    .getByRole("button", { name: " Preview" });

async function pressPreviewToReady(server, agent, id) {
  const { page, close } = await openProject(server, agent, id);
  try {
    await previewButton(page).waitFor();
    const startedAt = await page.evaluate(() => {
      window.__readyAt = undefined;
      const button = [
        ...document.querySelectorAll('[aria-label="View"] button'),
      ].find((b) => b.textContent.includes("Preview"));
      const at = performance.now();
      button.click();
      return at;
    });
    await page.waitForFunction(() => window.__readyAt !== undefined, null, {
      timeout: 30_000,
    });
    return (await page.evaluate(() => window.__readyAt)) - startedAt;
  } finally {
    await close();
  }
}

function sceneOf(size, round) {
  return Array.from({ length: size }, (_, i) => ({
    id: `obj-${i}`,
    parent: i < 20 ? null : `obj-${Math.floor(i / 20) - 1}`,
    type: "Mesh",
    name: i === size - 1 ? `changed ${round}.` : `part ${i}`,
    source: `App.jsx:${i + 1}:1-${i + 1}:20`,
    visible: true,
  }));
}

async function changedTrees(server, agent, id) {
  const { page, close } = await openProject(server, agent, id);
  try {
    await previewButton(page).click();
    const handle = await page
      .locator('iframe[title="preview"]')
      .elementHandle({ timeout: 30_000 });
    const frame = await handle.contentFrame();
    await frame.locator("body[data-ready=true]").waitFor({ timeout: 30_000 });
    // The preview's own answers would replace the crafted scene; the bench answers for it.
    await frame.evaluate(() =>
      window.addEventListener(
        "message",
        (event) =>
          event.data?.op === "tree" && event.stopImmediatePropagation(),
        true,
      ),
    );
    await page.getByRole("button", { name: "Scene", exact: true }).click();
    await page.evaluate(() => {
      window.addEventListener(
        "message",
        (event) => {
          // Only the crafted scene counts: the preview's own small answers may still come in.
          if (event.data?.op === "tree" && event.data.nodes?.length > 100)
            window.__treeAt ??= performance.now();
        },
        true,
      );
    });
    const times = [];
    for (let round = 0; round < treeRuns + 2; round++) {
      // The watch is set before the answer is posted, so no drawing can slip past it.
      await page.evaluate((label) => {
        window.__treeAt = undefined;
        window.__shown = new Promise((resolve) => {
          new MutationObserver((_, observer) => {
            if (
              !document
                .querySelector('[role="tree"]')
                ?.textContent.includes(label)
            )
              return;
            observer.disconnect();
            resolve(performance.now());
          }).observe(document.body, {
            childList: true,
            subtree: true,
            characterData: true,
          });
        });
      }, `changed ${round}.`);
      await frame.evaluate(
        (nodes) =>
          window.parent.postMessage(
            { type: "quillmoor-xr", op: "tree", nodes },
            "*",
          ),
        sceneOf(treeSize, round),
      );
      const shownAt = await page.evaluate(() => window.__shown);
      const arrivedAt = await page.evaluate(() => window.__treeAt);
      if (round >= 2) times.push(shownAt - arrivedAt);
    }
    return times;
  } finally {
    await close();
  }
}

// `node bench/preview/page.bench.mjs tree` measures the scene panel only.
const only = process.argv[2];
const server = await startPageServer(pageDir);
const agent = await startStandinAgent({ pageOrigin: server.origin, speed: 20 });
try {
  console.log(machineNote());
  if (only !== "tree") {
    const ready = [];
    for (let run = 0; run < readyRuns; run++) {
      const id = await createProject(agent, `Ready ${run}`);
      ready.push(await pressPreviewToReady(server, agent, id));
    }
    reportTimes("Preview pressed to ready", ready, readyTargetMs);
  }
  const id = await createProject(agent, "Large scene");
  reportTimes(
    `changed ${treeSize}-object tree shown in the scene panel`,
    await changedTrees(server, agent, id),
    treeTargetMs,
  );
} finally {
  await agent.close();
  await server.close();
}
