// The project page's assets panel, arms and history menu at size: 5,000 assets painted (target
// under 150 ms), a key press in the search box repainted (under 16 ms) with the list filtered
// (under 100 ms), 2,000 images scrolled through holding fewer than 100 object URLs, 12 arms of 500
// changes painted (under 100 ms), an unchanged arms poll's main-thread time without a redraw
// (under 5 ms) and 50 versions painted (under 100 ms). Paints are timed from the click to the next
// frame after the rows show; the assets list draws the rows in view, so "painted" is its first rows
// with the whole list counted in the All filter.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { encodePng } from "../../standins/index.mjs";
import { busyAfter, busyGaps } from "../motion-editor/world.mjs";
import {
  createProject,
  launchGateGone,
  machineNote,
  openPage,
  reportNote,
  reportTimes,
  requireBuiltPage,
  startWorld,
  storedRunFiles,
} from "../page/measure.mjs";

const assetCount = 5_000;
const imageCount = 2_000;
const versionCount = 50;
const armCount = 12;
const armChanges = 500;
const rounds = 7;
const targets = {
  assets: 150,
  keyFrame: 16,
  keyList: 100,
  objectUrls: 100,
  versions: 100,
  arms: 100,
  armsPoll: 5,
};
/** How long the unchanged arms are watched: an arms poll of finished arms comes every 8 s. */
const armsPollWatchMs = 42_000;

requireBuiltPage();

const kinds = ["glb", "mp3", "mp4", "prefab"];
const tinyPng = encodePng(8, 8, (x, y) => [x * 30, y * 30, 120]);

const world = await startWorld(async (agent) => {
  const assetsId = await createProject(agent, "Many assets");
  const imagesId = await createProject(agent, "Many images");
  const historyId = await createProject(agent, "Long history");
  const armsId = await createProject(agent, "Many arms");
  const files = {};
  for (let i = 0; i < assetCount; i++) {
    const name = `bench/folder-${String(i % 50).padStart(2, "0")}/item-${String(i).padStart(4, "0")}`;
    files[`${assetsId}/public/${name}.${kinds[i % kinds.length]}`] = "x";
  }
  for (let i = 0; i < imageCount; i++)
    files[`${imagesId}/public/images/shot-${String(i).padStart(4, "0")}.png`] =
      tinyPng;
  // Versions recorded straight in the project's repository, as 50 runs would have left them.
  const dir = join(agent.activeProjectsDir, historyId);
  const env = {
    ...process.env,
    GIT_CONFIG_GLOBAL: "/dev/null",
    GIT_AUTHOR_NAME: "b",
    GIT_AUTHOR_EMAIL: "b@b",
    GIT_COMMITTER_NAME: "b",
    GIT_COMMITTER_EMAIL: "b@b",
  };
  for (let i = 1; i < versionCount; i++) {
    execFileSync(
      "git",
      ["-C", dir, "commit", "-q", "--allow-empty", "-m", `Version ${i}`],
      { env },
    );
  }
  for (let a = 0; a < armCount; a++) {
    const runId = `run-bench-arm-${a}`;
    const stored = storedRunFiles({
      id: runId,
      projectId: armsId,
      prompt: "compare",
      state: "completed",
      events: [
        {
          runId,
          seq: 0,
          ts: 1_700_000_000_000 + a,
          event: { type: "run_state", state: "completed" },
        },
      ],
    });
    const runFile = `.quillmoor-agent/runs/${runId}/run.json`;
    const record = JSON.parse(stored[runFile]);
    record.changes = Array.from({ length: armChanges }, (_, i) => ({
      seq: i + 1,
      path: `src/arm-${a}/file-${String(i).padStart(3, "0")}.js`,
      before: i % 3 === 0 ? null : "eA==",
      after: i % 3 === 1 ? null : "eQ==",
    }));
    Object.assign(files, stored, { [runFile]: JSON.stringify(record) });
    files[`.quillmoor-agent/arms/arm-bench-${a}/arm.json`] = JSON.stringify({
      id: `arm-bench-${a}`,
      projectId: armsId,
      label: `arm ${a + 1}`,
      engine: "pi",
      runId,
      createdAt: 1_700_000_000_000 + a,
    });
  }
  return { assetsId, imagesId, historyId, armsId, files };
});

/** Counts the object URLs alive in the page. */
function countObjectUrls() {
  window.__liveUrls = 0;
  window.__mostUrls = 0;
  const make = URL.createObjectURL.bind(URL);
  const revoke = URL.revokeObjectURL.bind(URL);
  URL.createObjectURL = (blob) => {
    window.__liveUrls++;
    window.__mostUrls = Math.max(window.__mostUrls, window.__liveUrls);
    return make(blob);
  };
  URL.revokeObjectURL = (url) => {
    window.__liveUrls--;
    revoke(url);
  };
}

/** Rows of the assets panel (its row buttons carry a pressed state; the Files list's do not). */
const rowCount = (prefix) =>
  `document.querySelectorAll('button[aria-pressed][title^="${prefix}"]').length`;
/** The panel shows its first rows with the whole list counted in its All filter. */
const listShown = (prefix, count) =>
  `${rowCount(prefix)} > 0 && [...document.querySelectorAll("button[aria-pressed]")].some((b) => b.textContent === "All ${count}")`;
/** The drawn rows, and every one of them, hold `text` in their path. */
const rowsAllHold = (prefix, text) =>
  `[...document.querySelectorAll('button[aria-pressed][title^="${prefix}"]')].every((b) => b.title.includes("${text}"))`;

/** Records when each answer of the agent's arms paths reached the page. */
function recordArmsAnswers() {
  const part = "/arms";
  window.__answers = [];
  const nativeFetch = window.fetch;
  window.fetch = async (...args) => {
    const answer = await nativeFetch(...args);
    if (String(args[0]?.url ?? args[0]).includes(part))
      window.__answers.push(performance.now());
    return answer;
  };
}

/** Clicks a tab or button found by its text and times until `condition` holds. */
function clickAndTime(page, selector, text, condition) {
  return page.evaluate(
    ({ selector, text, condition }) => {
      const target = [...document.querySelectorAll(selector)].find(
        (element) => element.textContent.trim() === text,
      );
      if (!target) throw new Error(`nothing reads ${text}`);
      const start = performance.now();
      target.click();
      return window.__benchUntil(new Function(`return ${condition}`), start);
    },
    { selector, text, condition },
  );
}

async function assetsFigures() {
  const { page, close } = await openPage(
    world.server,
    world.agent,
    `/projects/${world.assetsId}`,
  );
  try {
    await launchGateGone(page);
    await page.getByRole("tab", { name: "Assets" }).click();
    await page.waitForFunction(listShown("public/bench/", assetCount), null, {
      timeout: 60_000,
    });
    const painted = [];
    for (let round = 0; round < rounds; round++) {
      await page.getByRole("tab", { name: "Files" }).click();
      await page.waitForFunction(`${rowCount("public/bench/")} === 0`);
      const timing = await clickAndTime(
        page,
        '[role="tab"]',
        "Assets",
        listShown("public/bench/", assetCount),
      );
      painted.push(timing.frame);
    }
    reportTimes(`${assetCount} assets painted`, painted, targets.assets);

    const box = page.getByLabel("Find an asset");
    const keyFrames = [];
    const listTimes = [];
    for (let round = 0; round < rounds; round++) {
      await box.fill("");
      await page.waitForFunction(
        `${listShown("public/bench/", assetCount)} && !(${rowsAllHold("public/bench/", "7")})`,
      );
      await box.focus();
      await page.evaluate(
        (filtered) => {
          window.__benchKey = new Promise((resolve) => {
            const input = document.querySelector(
              'input[aria-label="Find an asset"]',
            );
            input.addEventListener(
              "keydown",
              () => {
                const start = performance.now();
                const typed = window.__benchUntil(
                  () => input.value === "7",
                  start,
                );
                const listed = window.__benchUntil(
                  new Function(`return ${filtered}`),
                  start,
                );
                resolve(Promise.all([typed, listed]));
              },
              { once: true },
            );
          });
        },
        `${rowCount("public/bench/")} > 0 && ${rowsAllHold("public/bench/", "7")}`,
      );
      await page.keyboard.type("7");
      const [typed, listed] = await page.evaluate(() => window.__benchKey);
      keyFrames.push(typed.frame);
      listTimes.push(listed.frame);
    }
    reportTimes("search key press repainted", keyFrames, targets.keyFrame);
    reportTimes("search key press, list filtered", listTimes, targets.keyList);
  } finally {
    await close();
  }
}

async function imagesFigure() {
  const { page, close } = await openPage(
    world.server,
    world.agent,
    `/projects/${world.imagesId}`,
    {
      watch: countObjectUrls,
    },
  );
  try {
    await launchGateGone(page);
    await page.getByRole("tab", { name: "Assets" }).click();
    await page.waitForFunction(
      listShown("public/images/shot-", imageCount),
      null,
      {
        timeout: 60_000,
      },
    );
    // A screen at a time through the box the list scrolls in, to its last image.
    const last = `public/images/shot-${String(imageCount - 1).padStart(4, "0")}.png`;
    for (let step = 0; step < 10_000; step++) {
      const atEnd = await page.evaluate((last) => {
        const row = document.querySelector(
          'button[title^="public/images/shot-"]',
        );
        let box = row.parentElement;
        while (box && !/auto|scroll/.test(getComputedStyle(box).overflowY))
          box = box.parentElement;
        box.scrollTop += box.clientHeight;
        return (
          box.scrollTop + box.clientHeight >= box.scrollHeight - 1 &&
          document.querySelector(`button[title="${last}"]`) !== null
        );
      }, last);
      await page.waitForTimeout(30);
      if (atEnd) break;
    }
    await page.waitForTimeout(500);
    const { most, live } = await page.evaluate(() => ({
      most: window.__mostUrls,
      live: window.__liveUrls,
    }));
    console.log(
      `${imageCount} images scrolled: at most ${most} object URLs alive, ${live} at the end; target under ${targets.objectUrls}; ${most < targets.objectUrls ? "met" : "MISSED"}`,
    );
  } finally {
    await close();
  }
}

async function historyFigures() {
  const { page, close } = await openPage(
    world.server,
    world.agent,
    `/projects/${world.historyId}`,
  );
  try {
    await launchGateGone(page);
    const condition = `document.querySelectorAll("li button[aria-expanded]").length >= ${versionCount}`;
    const first = await clickAndTime(page, "button", "History", condition);
    const painted = [];
    for (let round = 0; round < rounds; round++) {
      await page.keyboard.press("Escape");
      await page.waitForFunction(
        `document.querySelectorAll("li button[aria-expanded]").length === 0`,
      );
      painted.push(
        (await clickAndTime(page, "button", "History", condition)).frame,
      );
    }
    reportNote("50 versions, first open with the agent's answer", [
      first.frame,
    ]);
    reportTimes(`${versionCount} versions painted`, painted, targets.versions);
  } finally {
    await close();
  }
}

/**
 * Shows the arms once more and watches the unchanged polls: the main-thread time in the 200 ms after
 * each answer, and the changes made to the arms' DOM meanwhile (none when nothing redraws).
 */
async function armsPollFigure(page, condition) {
  await page
    .getByPlaceholder("What should we build?")
    .fill("compare once more");
  await page
    .locator('button[title^="Compare: run this prompt in several arms"]')
    .click();
  await page.waitForFunction(condition, null, { timeout: 60_000 });
  await page.waitForTimeout(2_000);
  const { gaps, answers, changes } = await page.evaluate(
    async ({ windowMs, gapsSource }) => {
      const grid = document.querySelector("section[data-frame]").parentElement;
      let changes = 0;
      const observer = new MutationObserver(
        (records) => (changes += records.length),
      );
      observer.observe(grid, {
        subtree: true,
        childList: true,
        characterData: true,
        attributes: true,
      });
      const from = window.__answers.length;
      const gaps = await new Function(`return (${gapsSource})`)()(windowMs);
      observer.disconnect();
      return { gaps, answers: window.__answers.slice(from), changes };
    },
    { windowMs: armsPollWatchMs, gapsSource: busyGaps.toString() },
  );
  const polls = busyAfter(gaps, answers, 200);
  reportTimes(
    `${armCount} arms of ${armChanges} changes: an unchanged poll's main-thread time`,
    polls,
    targets.armsPoll,
  );
  console.log(
    `  ${answers.length} polls answered, ${changes} changes to the arms' DOM meanwhile (none expected)`,
  );
}

async function armsFigure() {
  const { page, close } = await openPage(
    world.server,
    world.agent,
    `/projects/${world.armsId}`,
    { watch: recordArmsAnswers },
  );
  try {
    await launchGateGone(page);
    const condition = `document.querySelectorAll("section[data-frame] li").length === ${armCount * armChanges}`;
    const painted = [];
    for (let round = 0; round < rounds; round++) {
      await page
        .getByPlaceholder("What should we build?")
        .fill(`compare ${round}`);
      const title =
        "Compare: run this prompt in several arms (engines / accounts) side by side";
      const timing = await page.evaluate(
        ({ title, condition }) => {
          const start = performance.now();
          document.querySelector(`button[title="${title}"]`).click();
          return window.__benchUntil(
            new Function(`return ${condition}`),
            start,
          );
        },
        { title, condition },
      );
      painted.push(timing.frame);
      // Back to the code view, so that the next round paints the arms again.
      await page
        .getByRole("group", { name: "View" })
        .getByRole("button", { name: " Code" })
        .click();
      await page.waitForFunction(
        `document.querySelectorAll("section[data-frame]").length === 0`,
      );
    }
    reportTimes(
      `${armCount} arms of ${armChanges} changes painted (with the agent's answer)`,
      painted,
      targets.arms,
    );
    await armsPollFigure(page, condition);
  } finally {
    await close();
  }
}

try {
  console.log(machineNote());
  await assetsFigures();
  await armsFigure();
  await imagesFigure();
  await historyFigures();
  console.log(machineNote());
} finally {
  await world.close();
}
