// The motion editor in Chromium, on the built page with the stand-in agent and the project's preview.
// 200 tracks × 50 keys: the take's first read to the editor shown (under 500 ms); scrubbing the
// Playhead at 60 Hz for 3 s (p95 seek to the commit that posts the pose, `motion-frame`, under 8 ms,
// and the same to the pose's read in the preview; no frame over 33 ms); 10 s of playback (at most 1 % of frames missing the display's refresh); a key
// drag's move reaching the DOM (under 4 ms). 100,000 keys: Save to "Saved" (under 1 s) and an
// unchanged poll's main-thread time (under 5 ms). BENCH_PROFILE=1 prints where scrubbing, playback
// and each save spend the main thread (build the page without minifying for readable names).
import { summary } from "../support/figures.mjs";
import {
  postedAfterMarks,
  printLongestTasks,
  requestsTo,
  startTrace,
  taskTimeAfterRequests,
} from "../support/pageTrace.mjs";
import {
  installMotionHooks,
  largeTake,
  profiled,
  reportTimes,
  saveTake,
  scrubPlayhead,
  startMotionWorld,
} from "./world.mjs";

// Five saves and six or seven polls. Of three, the first is often the slowest (a cold start, or
// the first poll after a save), so one more slow one decided the median.
const SAVE_ROUNDS = 5;
const POLL_WINDOW_MS = 20_000;

const p95 = (values) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * 0.95))];
const DISPLAY_FRAME_MS = 1000 / 60;
const share = (values, over) => values.filter((value) => value > over).length / Math.max(1, values.length);

/**
 * Each seek's own pose in the preview: every seek to a new frame posts one, so after dropping the
 * poses that came before the first seek and those repeating the pose before them (sent again on
 * the editor's beat), the poses follow the seeks in order, counted back from the last. The first
 * arrival after a seek may be an earlier seek's pose still being read.
 */
function ownPoses(seeks, poses) {
  const fresh = poses.filter((pose) => pose.arrival >= seeks[0] && !pose.repeat);
  const offset = seeks.length - fresh.length;
  return seeks.map((_, i) => fresh[i - offset]);
}

const world = await startMotionWorld();
const { agent } = world;

async function openEditor(projectId, trackCount) {
  const opened = await world.openAnimation(projectId, installMotionHooks);
  const shown = await opened.page.evaluate(
    (count) =>
      // The timeline draws only the rows in view: shown once it holds every track and draws some.
      window.__benchUntil(
        () =>
          document.querySelector("[data-tracks]")?.getAttribute("data-tracks") === String(count) &&
          document.querySelector('[aria-label^="Remove "][aria-label*=" track for "]') !== null,
      ),
    trackCount,
  );
  const readAt = await opened.page.evaluate(() => window.__takeReads[0]);
  return { ...opened, shown, readAt };
}

/**
 * Where a save's time went, from the page's resource timing of its request: the page's work before
 * the request, the request itself, and the page's work after it until "Saved" was drawn. The agent
 * is another origin, so the browser does not split the request further.
 */
async function saveSplit(page, { start, frame }) {
  const entry = await page.evaluate(
    (from) =>
      performance
        .getEntriesByType("resource")
        .find((timing) => timing.name.includes("/authoring/operations") && timing.startTime >= from)
        ?.toJSON(),
    start,
  );
  if (entry === undefined) return "no save request in the page's resource timing";
  const ms = (value) => `${value.toFixed(0)} ms`;
  return (
    `split: before the request ${ms(entry.startTime - start)}, the request (upload, save, answer) ` +
    `${ms(entry.responseEnd - entry.startTime)}, after the answer ${ms(start + frame - entry.responseEnd)}`
  );
}

function previewFrameOf(page) {
  return page
    .frames()
    .find((frame) => frame !== page.mainFrame() && frame.url().startsWith("http://127.0.0.1"));
}

// 200 tracks × 50 keys.
{
  const projectId = await world.createProject("Motion bench");
  await saveTake(agent, projectId, largeTake(200, 50, 1500));
  const firstShown = [];
  for (let round = 0; round < 5; round++) {
    const { page, close, shown, readAt } = await openEditor(projectId, 200);
    // `shown.at` is when the rows were all there; the read arrived at `readAt` (page clock).
    firstShown.push(shown.at - readAt + (shown.frame - shown.dom));
    if (round < 4) {
      await close();
      continue;
    }
    const preview = previewFrameOf(page);
    await preview.locator("#motion-layer[data-boxes]").waitFor({ state: "attached", timeout: 30_000 });

    // Scrubbing: one seek per animation frame for 3 s. The frames' lengths come from a scrub of
    // their own: recording a trace stretches the longest frames on this machine (alternated
    // rounds: 22-26 ms untraced, 24-37 ms traced).
    const { frames } = await scrubPlayhead(page);
    // Then again, each seek marked in a trace of the page.
    const scrubTrace = await startTrace(page);
    const scrub = await profiled(page, "scrubbing", () => scrubPlayhead(page));
    const poses = await preview.evaluate(() =>
      window.__poseArrivals.map((arrival, i) => ({
        arrival,
        read: window.__poseReads[i],
        taken: window.__poseTaken[i],
        repeat: window.__poseRepeats[i],
      })),
    );
    // The page's part: from each seek to the end of the last message it posted to the preview
    // before the next seek, the commit with the pose among them.
    const posted = postedAfterMarks(await scrubTrace.stop(), "bench seek");
    console.log(
      `scrubbing at 60 Hz for 3 s, the page: p95 seek to the pose posted ${p95(posted).toFixed(1)} ms ` +
        `(target under 8 ms), median ${summary(posted).median.toFixed(1)} ms; longest frame ` +
        `${Math.max(...frames.slice(1)).toFixed(1)} ms (target none over 33 ms; traced ` +
        `${Math.max(...scrub.frames.slice(1)).toFixed(1)} ms), ${posted.length} seeks`,
    );
    const own = ownPoses(scrub.seeks, poses);
    const latencies = scrub.seeks.map((at, i) => (own[i] === undefined ? Infinity : own[i].arrival - at));
    console.log(
      `  and to the preview: p95 seek to the pose read there ${p95(latencies).toFixed(1)} ms, ${latencies.length} seeks`,
    );
    // Chromium makes a frame's first read of a message from another origin slow on purpose once the
    // message is over 16 KB (its deserialisation time is masked): a pose of 200 tracks is about 20 KB.
    const reads = poses.map((pose) => pose.read);
    console.log(
      `  of which the preview's read of each pose message: median ${summary(reads).median.toFixed(1)} ms, ` +
        `p95 ${p95(reads).toFixed(1)} ms`,
    );
    // The page samples and posts the pose first thing in the seek (under a millisecond); the rest
    // before the read is the message's way to the preview and its wait behind the preview's own
    // work, mostly its reads of the poses before.
    const waits = scrub.seeks.flatMap((at, i) => (own[i] === undefined ? [] : [own[i].taken - at]));
    const resent = poses.filter((pose) => pose.repeat && pose.arrival >= scrub.seeks[0]).length;
    console.log(
      `  and before the read, the seek to the preview's thread taking its pose up: median ` +
        `${summary(waits).median.toFixed(1)} ms, p95 ${p95(waits).toFixed(1)} ms; ${resent} poses sent again meanwhile`,
    );

    // Playback: 10 s of animation frames, from the start so that the take does not end first.
    await page.getByRole("spinbutton", { name: "Current frame" }).fill("0");
    await page.getByRole("button", { name: "Play", exact: true }).click();
    const playback = await profiled(page, "playback", () =>
      page.evaluate(async () => {
        const frames = [];
        let last = performance.now();
        const end = last + 10_000;
        while (performance.now() < end) {
          await new Promise((resolve) => requestAnimationFrame(resolve));
          const now = performance.now();
          frames.push(now - last);
          last = now;
        }
        return frames;
      }),
    );
    await page.getByRole("button", { name: "Pause", exact: true }).click();
    // Frame times sit on the display's 16.7 ms edge, so jitter alone puts about half of them over
    // it: a frame missed the display's refresh when it took more than one and a half refreshes.
    const missed = share(playback, DISPLAY_FRAME_MS * 1.5);
    console.log(
      `10 s of playback: ${(missed * 100).toFixed(2)} % of ${playback.length} frames missed the display's ` +
        `refresh (over ${(DISPLAY_FRAME_MS * 1.5).toFixed(1)} ms; target at most 1 %); ` +
        `${(share(playback, 16.7) * 100).toFixed(2)} % over 16.7 ms, ${(share(playback, 20) * 100).toFixed(2)} % over 20 ms`,
    );

    // A key drag: each pointer move to the key's new place in the DOM. Each row offers the key nearest
    // the playhead as a button, so the playhead goes to the key first.
    await page.getByRole("spinbutton", { name: "Current frame" }).fill("300");
    const keyButton = page.getByRole("button", { name: /keyframe 300$/ }).first();
    await keyButton.scrollIntoViewIfNeeded();
    const box = await keyButton.boundingBox();
    await page.evaluate(() => (window.__moveToDom.length = 0));
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    for (let step = 1; step <= 40; step++)
      await page.mouse.move(box.x + box.width / 2 + step * 3, box.y + box.height / 2);
    await page.mouse.up();
    const moves = await page.evaluate(() => window.__moveToDom);
    reportTimes("a key drag's move to the DOM", moves, 4);
    await close();
  }
  reportTimes("200 tracks × 50 keys: first read to editor shown", firstShown, 500);
}

// 100,000 keys.
{
  const projectId = await world.createProject("Motion bench large");
  await saveTake(agent, projectId, largeTake(200, 500, 15_000));
  const { page, close } = await openEditor(projectId, 200);
  const saves = [];
  const splits = [];
  for (let round = 0; round < SAVE_ROUNDS; round++) {
    // Setting up the edit redraws 100,000 keys, which takes a while on a loaded machine.
    const field = page.getByRole("spinbutton", { name: "Take length" });
    await field.fill(String(15_000 + round + 1), { timeout: 180_000 });
    await field.press("Enter", { timeout: 180_000 });
    await page.getByRole("button", { name: "Save take" }).waitFor({ timeout: 180_000 });
    const saved = await profiled(page, `save ${round + 1}`, () =>
      page.evaluate(async () => {
        const start = performance.now();
        [...document.querySelectorAll("button")].find((button) => button.textContent === "Save take").click();
        // A save that has not shown "Saved" after a minute counts as a minute.
        const done = await window
          .__benchUntil(
            () => [...document.querySelectorAll("button")].some((button) => button.textContent === "Saved"),
            start,
          )
          .catch(() => ({ frame: 60_000 }));
        return { ...done, start };
      }),
    );
    saves.push(saved.frame);
    if (saved.frame === 60_000) break;
    splits.push(await saveSplit(page, saved));
  }
  reportTimes("100,000 keys: Save to Saved", saves, 1000);
  for (const split of splits) console.log(`  ${split}`);
  // Unchanged polls, one every 3 s: the page thread's task time from each poll's request to 200 ms
  // after, from a trace. Gaps between zero-delay messages, measured on the page, counted the measuring itself
  // and the page's waits as well: 150-170 ms of 200 where the poll's own tasks took 10-20. The
  // figure leaves out the notices the driver's DevTools bring for each piece of the 7 MB answer
  // (printed beside it), which the app's window never gets.
  const trace = await startTrace(page);
  await page.waitForTimeout(POLL_WINDOW_MS);
  const events = await trace.stop();
  const polls = taskTimeAfterRequests(events, "/authoring/motion?", 200);
  if (process.env.BENCH_PROFILE)
    for (const [index, request] of requestsTo(events, "/authoring/motion?").entries()) {
      console.log(`    poll ${index + 1}'s longest tasks:`);
      printLongestTasks(events, {
        count: 2,
        origin: request.ts,
        from: request.ts,
        to: request.ts + 200_000,
        thread: request,
      });
    }
  // The first poll follows the last save: a page that reads its answer anew shows there, not later.
  const figures = (kind) => polls.map((poll) => poll[kind].toFixed(1)).join(", ");
  console.log(`  each poll in turn: ${figures("own")} ms; with DevTools' notices ${figures("all")} ms`);
  const own = polls.map((poll) => poll.own);
  const { median } = summary(own);
  reportTimes("100,000 keys: an unchanged poll's main-thread time", own, 5);
  if (!Number.isFinite(median)) console.log("  no poll arrived in the window");
  await close();
}

await world.close();
