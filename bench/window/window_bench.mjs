// The real window against a minimal GTK + WebKitGTK custom-scheme window: start to first paint,
// memory (PSS of the program and its web processes), and the bridge's round trip.
//   node window_bench.mjs <quillmoor executable> <minimal_window executable>
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { basename } from "node:path";

import {
  privateHome,
  sessionBus,
  sleep,
  startWindowSession,
} from "../../shell/tests/window/webdriver.mjs";

const [shell, minimal] = process.argv.slice(2);
// Alternated runs of each window; WINDOW_BENCH_RUNS sets how many (the window's start is noisy).
const runs = Number(process.env.WINDOW_BENCH_RUNS) || 5;

const median = (values) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) =>
  [...values].sort((a, b) => a - b)[Math.ceil((p / 100) * values.length) - 1];

// PSS of a process and every descendant but the agent's tree (not part of the window), in MiB.
function treePss(rootPid) {
  const children = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {}
  }
  let kib = 0;
  const visit = (pid) => {
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("agent"))
        return;
    } catch {}
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      kib += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {}
    for (const child of children.get(pid) ?? []) visit(child);
  };
  visit(rootPid);
  return kib / 1024;
}

// The program WebDriver started: the driver's child running it.
function launchedBy(driverPid, executable) {
  const out = execFileSync(
    "pgrep",
    ["-P", String(driverPid), "-x", basename(executable).slice(0, 15)],
    {
      encoding: "utf8",
    },
  );
  return Number(out.trim().split("\n")[0]);
}

async function measure(executable, { ipc }) {
  const { env, remove } = privateHome("quillmoor-bench-");
  const bus = await sessionBus(env);
  const started = Date.now();
  const window = await startWindowSession(executable, env);
  try {
    let paint;
    for (let attempt = 0; attempt < 600 && !paint; attempt += 1) {
      paint = await window.inPage(`const done = arguments[arguments.length - 1];
        const entry = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
        done(entry ? { navigation: performance.timeOrigin, paint: performance.timeOrigin + entry.startTime } : null);`);
      if (!paint) await sleep(50);
    }
    const firstPaint = Math.round(paint.paint - started);
    // Where the time goes: until the page's navigation begins (the program's start, its window,
    // the web process's start), then the page's own load to its first paint.
    const navigation = Math.round(paint.navigation - started);
    await sleep(3000);
    const pss = treePss(launchedBy(window.driverPid, executable));
    let roundTrips = [];
    if (ipc) {
      roundTrips =
        await window.inPage(`const done = arguments[arguments.length - 1];
        (async () => {
          // The page's clock is coarse (1 ms), so each sample is the mean of a batch of 20 calls.
          const times = [];
          for (let batch = 0; batch < 50; batch += 1) {
            const start = performance.now();
            for (let i = 0; i < 20; i += 1) await window.__QUILLMOOR__.invoke("plugin:app|version");
            times.push((performance.now() - start) / 20);
          }
          done(times);
        })();`);
    }
    return { firstPaint, navigation, pss, roundTrips };
  } finally {
    await window.close();
    await sleep(500);
    bus.stop();
    remove();
  }
}

const results = { shell: [], minimal: [] };
for (let run = 0; run < runs; run += 1) {
  results.shell.push(await measure(shell, { ipc: run === 0 }));
  results.minimal.push(await measure(minimal, { ipc: false }));
}
const paintShell = median(results.shell.map((r) => r.firstPaint));
const paintMinimal = median(results.minimal.map((r) => r.firstPaint));
const best = (values) => Math.min(...values);
const pssShell = median(results.shell.map((r) => r.pss));
const pssMinimal = median(results.minimal.map((r) => r.pss));
const trips = results.shell[0].roundTrips;
console.log(
  `start to first paint (median of ${runs}, through WebDriver): shell ${paintShell} ms, ` +
    `minimal window ${paintMinimal} ms, ratio ${(paintShell / paintMinimal).toFixed(2)}`,
);
console.log(
  `start to first paint, best of ${runs}: shell ${Math.round(best(results.shell.map((r) => r.firstPaint)))} ms, ` +
    `minimal window ${Math.round(best(results.minimal.map((r) => r.firstPaint)))} ms; each run (shell/minimal): ` +
    results.shell
      .map(
        (r, i) =>
          `${Math.round(r.firstPaint)}/${Math.round(results.minimal[i].firstPaint)}`,
      )
      .join(" "),
);
const split = (result) =>
  `${median(result.map((r) => r.navigation)).toFixed(0)} ms to the page's navigation, ` +
  `${median(result.map((r) => r.firstPaint - r.navigation)).toFixed(0)} ms from there to first paint`;
console.log(
  `  shell: ${split(results.shell)}; minimal window: ${split(results.minimal)} (medians)`,
);
console.log(
  `PSS after load (program and web processes): shell ${pssShell.toFixed(1)} MiB, ` +
    `minimal window ${pssMinimal.toFixed(1)} MiB, ratio ${(pssShell / pssMinimal).toFixed(2)}`,
);
console.log(
  `IPC round trip (plugin:app|version, ${trips.length} batches of 20 calls): ` +
    `p50 ${median(trips).toFixed(3)} ms, p95 ${percentile(trips, 95).toFixed(3)} ms`,
);
