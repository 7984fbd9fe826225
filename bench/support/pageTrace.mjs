import { writeFileSync } from "node:fs";

// A DevTools timeline trace of a page through the protocol, and what the page thread's longest
// tasks were made of.

const categories = [
  "devtools.timeline",
  "disabled-by-default-devtools.timeline",
  "gpu",
  "v8.execute",
  "blink",
  "toplevel",
];

/**
 * Starts tracing the page; `stop()` answers the trace's events. With `samples`, the trace also holds
 * the JavaScript profiler's samples (see `printSampledFunctions`).
 */
export async function startTrace(page, { samples = false } = {}) {
  const session = await page.context().newCDPSession(page);
  const events = [];
  session.on("Tracing.dataCollected", ({ value }) => events.push(...value));
  await session.send("Tracing.start", {
    transferMode: "ReportEvents",
    traceConfig: {
      includedCategories: samples ? [...categories, "disabled-by-default-v8.cpu_profiler"] : categories,
    },
  });
  return {
    stop: async () => {
      const done = new Promise((resolve) => session.once("Tracing.tracingComplete", resolve));
      await session.send("Tracing.end");
      await done;
      return events;
    },
  };
}

/**
 * Prints the page thread's `count` longest tasks, each with the named events inside it that took
 * the most time (nested events counted within their parents), and when it ran from `origin` (µs).
 * `from` and `to` (µs) bound the tasks looked at; `thread` (an event's `pid` and `tid`) names the
 * thread when it is not the busiest renderer's.
 */
export function printLongestTasks(
  events,
  { count = 3, origin, file, from = -Infinity, to = Infinity, thread } = {},
) {
  if (file) writeFileSync(file, JSON.stringify({ traceEvents: events }));
  // The page's thread: of the renderers' main threads, the one with the most task time.
  const busy = new Map();
  for (const e of events)
    if (e.ph === "X" && e.name === "ThreadControllerImpl::RunTask")
      busy.set(`${e.pid}:${e.tid}`, (busy.get(`${e.pid}:${e.tid}`) ?? 0) + e.dur);
  const main =
    thread ??
    events
      .filter((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain")
      .sort((a, b) => (busy.get(`${b.pid}:${b.tid}`) ?? 0) - (busy.get(`${a.pid}:${a.tid}`) ?? 0))[0];
  if (!main) return console.log("      no page thread in the trace");
  const onMain = events
    .filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === "X")
    .sort((a, b) => a.ts - b.ts);
  const start = origin ?? onMain[0]?.ts ?? 0;
  const tasks = onMain
    .filter((e) => e.name === "ThreadControllerImpl::RunTask" && e.ts + e.dur >= from && e.ts <= to)
    .sort((a, b) => b.dur - a.dur)
    .slice(0, count);
  for (const task of tasks) {
    console.log(
      `      task at ${((task.ts - start) / 1000).toFixed(0)} ms, ${(task.dur / 1000).toFixed(0)} ms:`,
    );
    const inside = new Map();
    for (const e of onMain) {
      if (e === task || e.ts < task.ts || e.ts + (e.dur ?? 0) > task.ts + task.dur) continue;
      const label =
        e.name === "FunctionCall"
          ? `FunctionCall ${e.args?.data?.functionName || ""} ${String(e.args?.data?.url ?? "")
              .split("/")
              .pop()}`
          : e.name;
      inside.set(label, (inside.get(label) ?? 0) + (e.dur ?? 0));
    }
    for (const [label, dur] of [...inside].sort((a, b) => b[1] - a[1]).slice(0, 12))
      console.log(`        ${(dur / 1000).toFixed(0).padStart(6)} ms  ${label}`);
  }
}

// The kind of page-thread work each trace event stands for; an event of none of these kinds counts
// as the kind of the event it runs inside.
const phaseOf = new Map([
  ["ResponseBodyLoader::DidFinishLoadingBody", "answer body read and parsed"],
  ["SimpleWatcher::OnHandleReady", "answer body read and parsed"],
  ["FunctionCall", "scripts"],
  ["EvaluateScript", "scripts"],
  ["v8.evaluateModule", "scripts"],
  ["RunMicrotasks", "scripts"],
  ["TimerFire", "scripts"],
  ["FireAnimationFrame", "scripts"],
  ["MinorGC", "garbage collection"],
  ["MajorGC", "garbage collection"],
  ["V8.GC_SCAVENGER", "garbage collection"],
  ["V8.GC_MARK_COMPACTOR", "garbage collection"],
  ["UpdateLayoutTree", "style"],
  ["Layout", "layout"],
  ["PrePaint", "paint"],
  ["Paint", "paint"],
  ["Layerize", "paint"],
  ["Commit", "paint"],
]);

/**
 * Prints the page thread's CPU time between the `console.timeStamp` marks `from` and `to`, split by
 * kind of work. Thread time, not wall time: a busy machine that keeps the page waiting does not
 * count, so two builds compare even under load.
 */
export function printPhases(events, from, to) {
  const start = timeStamp(events, from);
  const end = timeStamp(events, to);
  if (!start || !end) return console.log(`      no marks ${from}, ${to}`);
  printSpent(phasesBetween(events, start, end), `over ${((end.ts - start.ts) / 1000).toFixed(0)} ms`);
}

/** The trace's `console.timeStamp(message)` events, in order. */
function timeStamps(events, message) {
  return events
    .filter((e) => e.name === "TimeStamp" && e.args?.data?.message === message)
    .sort((a, b) => a.ts - b.ts);
}

/** The first `console.timeStamp(message)` event of the trace. */
function timeStamp(events, message) {
  return timeStamps(events, message)[0];
}

function printSpent(spent, span) {
  const total = [...spent.values()].reduce((sum, us) => sum + us, 0);
  console.log(`      page thread ${(total / 1000).toFixed(1)} ms of CPU ${span}:`);
  for (const [phase, us] of [...spent].sort((a, b) => b[1] - a[1]))
    console.log(`        ${(us / 1000).toFixed(1).padStart(7)} ms  ${phase}`);
}

/**
 * The thread time (µs) of the thread of mark `start` until mark `end`, by kind of work. Any event
 * of the thread serves as `start` and anything with a `ts` as `end`.
 */
export function phasesBetween(events, start, end) {
  const onThread = events
    .filter(
      (e) =>
        e.pid === start.pid &&
        e.tid === start.tid &&
        e.ph === "X" &&
        e.tdur !== undefined &&
        e.ts >= start.ts &&
        e.ts + e.dur <= end.ts,
    )
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const spent = new Map();
  const open = [];
  const close = (event) => {
    const self = event.tdur - event.inner;
    spent.set(event.phase, (spent.get(event.phase) ?? 0) + self);
  };
  for (const e of onThread) {
    while (open.length && open.at(-1).ts + open.at(-1).dur <= e.ts) close(open.pop());
    const parent = open.at(-1);
    if (parent) parent.inner += e.tdur;
    open.push({
      ts: e.ts,
      dur: e.dur,
      tdur: e.tdur,
      inner: 0,
      phase: phaseOf.get(e.name) ?? parent?.phase ?? "other",
    });
  }
  while (open.length) close(open.pop());
  return spent;
}

/**
 * Each pair of `console.timeStamp` marks `${name} ${i} from` and `${name} ${i} to` (i from 0) is a
 * window. Prints the page thread's CPU time in all the windows together, by kind of work, and,
 * from a trace started with `samples`, the JavaScript functions sampled most in them, by their own
 * time and with their callees.
 */
export function printWindows(events, name, count = 20) {
  const windows = [];
  for (let i = 0; ; i++) {
    const start = timeStamp(events, `${name} ${i} from`);
    const end = timeStamp(events, `${name} ${i} to`);
    if (!start || !end) break;
    windows.push([start, end]);
  }
  if (windows.length === 0) return console.log(`      no marks ${name} 0 from, ${name} 0 to`);
  const spent = new Map();
  for (const [start, end] of windows)
    for (const [phase, us] of phasesBetween(events, start, end)) spent.set(phase, (spent.get(phase) ?? 0) + us);
  printSpent(spent, `in ${windows.length} windows`);
  if (count === 0) return;
  const inWindow = (ts) => windows.some(([start, end]) => ts >= start.ts && ts <= end.ts);
  const { pid, tid } = windows[0][0];
  const self = new Map();
  const inclusive = new Map();
  for (const { stack, ms } of sampledStacks(events, pid, tid)) {
    if (!inWindow(stack.ts)) continue;
    self.set(stack.frames[0], (self.get(stack.frames[0]) ?? 0) + ms);
    for (const frame of new Set(stack.frames)) inclusive.set(frame, (inclusive.get(frame) ?? 0) + ms);
  }
  for (const [title, spentBy] of [
    ["own time", self],
    ["with callees", inclusive],
  ]) {
    console.log(`      sampled functions, ${title}:`);
    for (const [frame, ms] of [...spentBy].sort((a, b) => b[1] - a[1]).slice(0, count))
      console.log(`        ${ms.toFixed(1).padStart(7)} ms  ${frame}`);
  }
}

/** The profiler's samples of one thread in the trace: each stack (innermost first) and its time (ms). */
function sampledStacks(events, pid, tid) {
  // A profile starts on the thread it samples; its chunks come from the profiler's own thread.
  const profiles = new Map();
  for (const e of events) {
    if (e.pid !== pid) continue;
    if (e.name === "Profile" && e.tid === tid)
      profiles.set(e.id, { time: e.args.data.startTime, nodes: new Map(), samples: [] });
    if (e.name !== "ProfileChunk") continue;
    const profile = profiles.get(e.id);
    const data = e.args?.data ?? {};
    if (!profile) continue;
    for (const node of data.cpuProfile?.nodes ?? []) {
      const { functionName, url, lineNumber } = node.callFrame;
      const frame = `${functionName || "(anonymous)"} ${String(url ?? "").split("/").pop()}:${(lineNumber ?? 0) + 1}`;
      profile.nodes.set(node.id, { frame, parent: node.parent });
    }
    const ids = data.cpuProfile?.samples ?? [];
    ids.forEach((id, i) => {
      profile.time += data.timeDeltas?.[i] ?? 0;
      profile.samples.push({ id, ts: profile.time });
    });
  }
  const stacks = [];
  for (const profile of profiles.values())
    profile.samples.forEach(({ id, ts }, i) => {
      const frames = [];
      for (let at = profile.nodes.get(id); at; at = profile.nodes.get(at.parent)) frames.push(at.frame);
      const next = profile.samples[i + 1]?.ts ?? ts;
      stacks.push({ stack: { frames, ts }, ms: (next - ts) / 1000 });
    });
  return stacks;
}

/** The trace's events of requests sent to an address holding `addressPart`, in order. */
export function requestsTo(events, addressPart) {
  return events.filter(
    (e) => e.name === "ResourceSendRequest" && String(e.args?.data?.url ?? "").includes(addressPart),
  );
}

/**
 * The tasks in `tasks` (in order) that run only because the measuring tools watch the page's
 * network: with DevTools' network view on, as the browser driver keeps it, every piece of an
 * answer's body brings the page's thread a forwarded transfer-size notice (a task posted from the
 * background loader, then the notice's own task). A 9 MB answer brought 2 forwarded tasks and no
 * notice without DevTools, against 165 and 163 with them.
 */
function devtoolsNoticeTasks(tasks) {
  const notices = new Set();
  let forwarded = null;
  for (const task of tasks) {
    const posted = task.args?.src_func;
    if (posted === "NotifyResourceTransferSizeUpdated") {
      notices.add(task);
      if (forwarded !== null) notices.add(forwarded);
      forwarded = null;
    } else forwarded = posted === "PostTaskToMainThread" ? task : null;
  }
  return notices;
}

/**
 * For each request whose address holds `addressPart`, the time the thread that sent it spent in
 * tasks that began within `spanMs` of the request (ms), in order: `all`, and `own`, less the tasks
 * that only the watching DevTools bring (above). Thread time where the trace has it: on a loaded
 * machine, the time the thread waited for a core is not the page's work.
 */
export function taskTimeAfterRequests(events, addressPart, spanMs) {
  const ms = (tasks) => tasks.reduce((sum, task) => sum + (task.tdur ?? task.dur) / 1000, 0);
  return requestsTo(events, addressPart).map((request) => {
    const tasks = events
      .filter(
        (e) =>
          e.ph === "X" &&
          e.name === "ThreadControllerImpl::RunTask" &&
          e.pid === request.pid &&
          e.tid === request.tid &&
          e.ts + e.dur >= request.ts &&
          e.ts <= request.ts + spanMs * 1000,
      )
      .sort((a, b) => a.ts - b.ts);
    const notices = devtoolsNoticeTasks(tasks);
    return { all: ms(tasks), own: ms(tasks.filter((task) => !notices.has(task))) };
  });
}

/**
 * For each `console.timeStamp(mark)` in the trace, the time from it to the end of the last
 * `postMessage` to a window that its thread made before the next mark (ms), in order; Infinity
 * where it made none.
 */
export function postedAfterMarks(events, mark) {
  const marks = timeStamps(events, mark);
  if (marks.length === 0) return [];
  const { pid, tid } = marks[0];
  const posts = events.filter(
    (e) => e.ph === "X" && e.name === "DOMWindow::DoPostMessage" && e.pid === pid && e.tid === tid,
  );
  return marks.map((at, i) => {
    const next = marks[i + 1]?.ts ?? Infinity;
    const ends = posts.filter((post) => post.ts >= at.ts && post.ts < next).map((post) => post.ts + post.dur);
    return ends.length === 0 ? Infinity : (Math.max(...ends) - at.ts) / 1000;
  });
}
