// Scrubbing alone, several times over, with what filled the longest frames: the motion editor on
// 200 tracks × 50 keys, the Playhead moved at 60 Hz for 3 s per round (SCRUB_ROUNDS, default 5).
// Each round prints p95 seek to the pose posted (target under 8 ms) and the longest frame (target
// none over 33 ms); the end prints best and median over the rounds. With BENCH_PROFILE set, the
// three longest frames of each round are broken down by thread and kind of work from a trace. Each
// round also prints the page thread's time per seek by kind of work, which a loaded machine moves less.
// SCRUB_TRACE=<file> writes each round's trace there in turn, to be opened in DevTools. Each round
// scrubs twice: untraced for the frames' lengths, then traced for the rest. After each round the
// same 3 s are counted with the Playhead left still: the frames over 33 ms that the machine and the
// browser make on their own.
import { writeFileSync } from "node:fs";
import { summary } from "../support/figures.mjs";
import { phasesBetween, postedAfterMarks, startTrace } from "../support/pageTrace.mjs";
import { installMotionHooks, largeTake, saveTake, scrubPlayhead, startMotionWorld } from "./world.mjs";

const rounds = Number(process.env.SCRUB_ROUNDS ?? 5);
const p95 = (values) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * 0.95))];

const world = await startMotionWorld();
const projectId = await world.createProject("Motion scrub bench");
await saveTake(world.agent, projectId, largeTake(200, 50, 1500));
const { page, close } = await world.openAnimation(projectId, installMotionHooks);
await page.evaluate(() =>
  window.__benchUntil(
    () => document.querySelector('[aria-label^="Remove "][aria-label*=" track for "]') !== null,
  ),
);
const preview = page
  .frames()
  .find((frame) => frame !== page.mainFrame() && frame.url().startsWith("http://127.0.0.1"));
await preview.locator("#motion-layer[data-boxes]").waitFor({ state: "attached", timeout: 30_000 });

const describe = (spent, least) =>
  [...spent]
    .filter(([, us]) => us >= least)
    .sort((a, b) => b[1] - a[1])
    .map(([kind, us]) => `${kind} ${(us / 1000).toFixed(1)}`)
    .join(", ");
const totalOf = (spent) => [...spent.values()].reduce((sum, us) => sum + us, 0);

const frameMarks = (events) =>
  events
    .filter((e) => e.name === "TimeStamp" && e.args?.data?.message === "bench frame")
    .sort((a, b) => a.ts - b.ts);

/** The page thread's time per seek over the whole scrub, by kind of work. */
function printPerSeek(events) {
  const marks = frameMarks(events);
  const spent = phasesBetween(events, marks[0], marks.at(-1));
  const perSeek = new Map([...spent].map(([kind, us]) => [kind, us / (marks.length - 1)]));
  console.log(
    `    page thread per seek ${(totalOf(perSeek) / 1000).toFixed(2)} ms: ${describe(perSeek, 20)}`,
  );
}

function printLongFrames(events, count) {
  const marks = frameMarks(events);
  const gaps = marks.slice(1).map((mark, i) => ({ from: marks[i].ts, to: mark.ts }));
  const renderers = events.filter((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain");
  const pageThread = marks[0];
  for (const gap of gaps.sort((a, b) => b.to - b.from - (a.to - a.from)).slice(0, count)) {
    console.log(`    frame of ${((gap.to - gap.from) / 1000).toFixed(1)} ms:`);
    for (const thread of renderers) {
      const spent = phasesBetween(events, { ...thread, ts: gap.from }, { ts: gap.to });
      if (totalOf(spent) < 500) continue;
      const who = thread.pid === pageThread.pid && thread.tid === pageThread.tid ? "page" : "other renderer";
      console.log(`      ${who} ${(totalOf(spent) / 1000).toFixed(1)} ms of CPU: ${describe(spent, 200)}`);
    }
  }
}

const p95s = [];
const longest = [];
const overTarget = { scrubbing: 0, still: 0 };
const over33 = (frames) => frames.filter((ms) => ms > 33).length;
for (let round = 0; round < rounds; round++) {
  // The frames' lengths come from a scrub of their own: recording a trace stretches the longest
  // frames on this machine (alternated rounds: 22-26 ms untraced, 24-37 ms traced).
  const { frames } = await scrubPlayhead(page, round * 3);
  const trace = await startTrace(page);
  const traced = await scrubPlayhead(page, round * 3);
  const events = await trace.stop();
  if (process.env.SCRUB_TRACE)
    writeFileSync(process.env.SCRUB_TRACE, JSON.stringify({ traceEvents: events }));
  const posted = postedAfterMarks(events, "bench seek");
  p95s.push(p95(posted));
  longest.push(Math.max(...frames.slice(1)));
  console.log(
    `round ${round + 1}: p95 seek to the pose posted ${p95(posted).toFixed(1)} ms, median ` +
      `${summary(posted).median.toFixed(1)} ms; longest frame ${longest.at(-1).toFixed(1)} ms, ` +
      `${over33(frames)} over 33 ms of ${frames.length}; traced ${Math.max(...traced.frames.slice(1)).toFixed(1)} ms`,
  );
  printPerSeek(events);
  if (process.env.BENCH_PROFILE) printLongFrames(events, 3);
  overTarget.scrubbing += over33(frames);

  const still = (await scrubPlayhead(page, 0, { seek: false })).frames.slice(1);
  overTarget.still += over33(still);
  console.log(
    `  the page left still: longest frame ${Math.max(...still).toFixed(1)} ms, ` +
      `${over33(still)} over 33 ms of ${still.length}`,
  );
}
const figure = (name, values, target) => {
  const { best, median } = summary(values);
  console.log(
    `${name}: best ${best.toFixed(1)} ms, median ${median.toFixed(1)} ms (${values.length} rounds); target ${target}`,
  );
};
figure("scrubbing, p95 seek to the pose posted", p95s, "under 8 ms");
figure("scrubbing, longest frame", longest, "none over 33 ms");
console.log(
  `frames over 33 ms in ${rounds} rounds: scrubbing ${overTarget.scrubbing}, the page left still ${overTarget.still}`,
);
await close();
await world.close();
