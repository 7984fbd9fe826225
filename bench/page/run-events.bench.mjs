// Long runs on the project page: opening a finished run of 10,000 events until its last row is
// drawn (target under 1 s), and one row appended to a live run that shows 2,000 rows (target
// under one frame, 16 ms). The runs are put in the stand-in agent's run store before it starts.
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
} from "./measure.mjs";

const openTargetMs = 1000;
const appendTargetMs = 16;
const openRuns = 3;
const appendRuns = 15;
const finishedEvents = 10_000;
const liveRows = 2_000;
const finishedSummary = "— success —";

requireBuiltPage();

/** Event kinds drawn as a row of their own; thinking is folded into blocks, the rest is not drawn. */
const rowKinds = new Set(["tool_call", "tool_result", "text", "completion"]);

/** One step of agent work as a live run streams it: thinking, a tool call, a streamed answer. */
function workStep(step) {
  const file = `src/parts/part-${step % 40}.js`;
  const answer = `Updated **part ${step % 40}**: the mesh now uses \`MeshStandardMaterial\` and casts shadows.`;
  const words = answer.split(/(?<=\s)/);
  const quarter = Math.ceil(words.length / 4);
  return [
    {
      type: "thinking_delta",
      delta: `Looking at ${file} before changing it. `,
    },
    {
      type: "thinking_delta",
      delta: "The material needs the light's shadow settings. ",
    },
    {
      type: "tool_call",
      toolCallId: `call-${step}`,
      name: "edit_file",
      args: { file_path: file },
    },
    {
      type: "tool_result",
      name: "edit_file",
      isError: false,
      summary: `Edited ${file}`,
    },
    ...[0, 1, 2, 3].map((i) => ({
      type: "text_delta",
      delta: words.slice(i * quarter, (i + 1) * quarter).join(""),
    })),
    { type: "text", text: answer },
    {
      type: "usage",
      usage: {
        costUsd: 0.0042,
        input: 1200,
        output: 160,
        cacheRead: 720,
        cacheWrite: 512,
      },
    },
  ];
}

/** Events of a run: its opening, then work steps while `fits(events, rows)` holds for the next one. */
function workEvents(fits) {
  const events = [
    {
      type: "session",
      engine: "claude-code",
      model: "claude-sonnet",
      tools: ["edit_file"],
    },
    { type: "run_state", state: "running" },
  ];
  let rows = 0;
  for (let step = 0; ; step++) {
    const next = workStep(step);
    const nextRows = rows + rowCount(next);
    if (!fits(events.length + next.length, nextRows)) return events;
    events.push(...next);
    rows = nextRows;
  }
}

const rowCount = (events) => events.filter((event) => rowKinds.has(event.type)).length;

function numbered(runId, events) {
  const start = Date.now() - 3_600_000;
  return events.map((event, seq) => ({
    runId,
    seq,
    ts: start + seq * 50,
    event,
  }));
}

/** A finished run of exactly `count` events whose last row is the completion. */
function finishedRun(runId, count) {
  const closing = [
    { type: "completion", status: "success" },
    { type: "run_state", state: "completed" },
  ];
  const events = workEvents((length) => length + closing.length <= count);
  while (events.length + closing.length < count) events.push({ type: "thinking_delta", delta: "Checking. " });
  events.push(...closing);
  return { rows: rowCount(events), envelopes: numbered(runId, events) };
}

/** A working run showing exactly `rows` rows. */
function liveRun(runId, rows) {
  const events = workEvents((_, shown) => shown <= rows);
  for (let extra = rowCount(events); extra < rows; extra++) {
    events.push({
      type: "tool_result",
      name: "read_file",
      isError: false,
      summary: "Read the file",
    });
  }
  return { rows: rowCount(events), envelopes: numbered(runId, events) };
}

const world = await startWorld(async (agent) => {
  const longProject = await createProject(agent, "Long run");
  const liveProject = await createProject(agent, "Live run");
  const finished = finishedRun("run-bench-finished", finishedEvents);
  // The live run waits for an approval after a restart; until it is answered nothing but the
  // benchmark's own steering messages arrive.
  const live = liveRun("run-bench-live", liveRows);
  return {
    longProject,
    liveProject,
    finished,
    live,
    files: {
      ...storedRunFiles({
        id: "run-bench-finished",
        projectId: longProject,
        prompt: "Build the orbit garden",
        state: "completed",
        events: finished.envelopes,
      }),
      ...storedRunFiles({
        id: "run-bench-live",
        projectId: liveProject,
        prompt: "[hang-approval] Keep building the garden",
        state: "running",
        script: "hang-approval",
        step: 2,
        events: live.envelopes,
      }),
    },
  };
});

/** Opens the finished run from the home screen; answers its timings. */
async function openFinishedRun() {
  const { page, close } = await openPage(world.server, world.agent, "/");
  try {
    await launchGateGone(page);
    await page.getByRole("link", { name: "Long run" }).waitFor();
    const result = await page.evaluate((summaryText) => {
      const start = performance.now();
      const link = [...document.querySelectorAll('ul[aria-label="Projects"] a')].find(
        (a) => a.textContent === "Long run",
      );
      link.click();
      const lastRow = () =>
        [...document.querySelectorAll("div.font-mono.text-xs.text-emerald-400")].find(
          (element) => element.textContent === summaryText,
        );
      return window
        .__benchUntil(() => lastRow() !== undefined, start)
        .then((timing) => {
          const scroller = lastRow().closest(".overflow-auto");
          const fetch = performance
            .getEntriesByType("resource")
            .find((entry) => entry.name.includes("/runs/run-bench-finished"));
          return {
            ...timing,
            atBottom: scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 2,
            fetchMs: fetch ? fetch.responseEnd - fetch.startTime : NaN,
          };
        });
    }, finishedSummary);
    return result;
  } finally {
    await close();
  }
}

/** Opens the live run, then appends steering messages one at a time; answers their timings. */
async function appendRows() {
  const { page, close } = await openPage(world.server, world.agent, `/projects/${world.liveProject}`);
  const timings = [];
  let shownRows = 0;
  try {
    await launchGateGone(page);
    await page.getByRole("button", { name: "Allow" }).waitFor({ timeout: 60_000 });
    shownRows = await page.evaluate(() => document.querySelectorAll("div.space-y-2 > div").length);
    for (let run = 0; run < appendRuns; run++) {
      const marker = `Make the lamp brighter, please (${run}).`;
      await page.evaluate((text) => {
        const hasRow = () =>
          [...document.querySelectorAll("div.space-y-2 > div:last-child")].some((row) =>
            row.textContent.includes(text),
          );
        window.__benchAppend = window.__benchUntil(hasRow, 0);
      }, marker);
      await world.agent.call("/runs/run-bench-live/steer", {
        method: "POST",
        body: JSON.stringify({ text: marker }),
      });
      timings.push(
        await page.evaluate(async (text) => {
          const shown = await window.__benchAppend;
          const arrival = window.__benchArrivals.find((message) => message.data.includes(text));
          return {
            dom: shown.at - arrival.at,
            frame: shown.frame - arrival.at,
          };
        }, marker),
      );
      await page.waitForTimeout(100);
    }
  } finally {
    await close();
  }
  return { timings, shownRows };
}

try {
  console.log(machineNote());
  console.log(
    `finished run: ${world.finished.envelopes.length} events, ${world.finished.rows} of them rows; ` +
      `live run: ${world.live.envelopes.length} events, ${world.live.rows} rows`,
  );
  const opens = [];
  for (let run = 0; run < openRuns; run++) opens.push(await openFinishedRun());
  reportTimes(
    "open a finished 10,000-event run → last row drawn (next frame)",
    opens.map((o) => o.frame),
    openTargetMs,
  );
  reportNote(
    "click → last row in the DOM",
    opens.map((o) => o.dom),
  );
  reportNote(
    "the run's events fetched (request → response end)",
    opens.map((o) => o.fetchMs),
  );
  const recordKB = Buffer.byteLength(JSON.stringify(world.finished.envelopes)) / 1024;
  console.log(
    `  run record about ${recordKB.toFixed(0)} KB of JSON; scrolled to the last row: ` +
      `${opens.filter((o) => o.atBottom).length} of ${opens.length}`,
  );

  const append = await appendRows();
  console.log(`live run page: ${append.shownRows} row elements shown before appending`);
  reportTimes(
    "append one row (message arrives → row in the DOM)",
    append.timings.map((t) => t.dom),
    appendTargetMs,
  );
  reportNote(
    "message arrives → next frame after the row",
    append.timings.map((t) => t.frame),
  );
} finally {
  await world.close();
}
