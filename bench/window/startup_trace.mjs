// Where the window's start-up time and memory go: the program runs under strace (process starts,
// children launched, files the tools write), the page reports its own timings, and each process
// of the window reports its smaps_rollup.
//   node startup_trace.mjs <quillmoor executable>
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";

import {
  privateHome,
  sessionBus,
  sleep,
  startWindowSession,
} from "../../shell/tests/window/webdriver.mjs";

const [executable] = process.argv.slice(2);
const work = mkdtempSync(join(tmpdir(), "quillmoor-trace-"));
const log = join(work, "strace.log");
// The driver starts the program by its path: a wrapper of the same name runs it under strace.
const wrapper = join(work, basename(executable));
writeFileSync(
  wrapper,
  `#!/bin/sh\nexec strace -f -ttt -qq -e trace=execve,exit_group -o ${log} ${executable} "$@"\n`,
);
chmodSync(wrapper, 0o755);

function rollups() {
  const out = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const environ = readFileSync(`/proc/${name}/environ`, "utf8");
      if (!environ.includes(`HOME=${process.env.TRACE_HOME}`)) continue;
      const command = readFileSync(`/proc/${name}/cmdline`, "utf8").split(
        "\0",
      )[0];
      const rollup = readFileSync(`/proc/${name}/smaps_rollup`, "utf8");
      const field = (key) =>
        Number(new RegExp(`^${key}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0) /
        1024;
      out.push({
        pid: Number(name),
        command: basename(command),
        pss: field("Pss"),
        anon: field("Pss_Anon"),
        file: field("Pss_File"),
      });
    } catch {}
  }
  return out;
}

const { env, remove } = privateHome("quillmoor-trace-home-");
process.env.TRACE_HOME = env.HOME;
const bus = await sessionBus(env);
const started = Date.now() / 1000;
const window = await startWindowSession(wrapper, env);
try {
  let timing;
  for (let attempt = 0; attempt < 600 && !timing; attempt += 1) {
    timing = await window.inPage(`const done = arguments[arguments.length - 1];
      const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
      const nav = performance.getEntriesByType("navigation")[0];
      const scripts = performance.getEntriesByType("resource").filter((e) => e.initiatorType === "script" || e.name.endsWith(".js"));
      done(paint ? {
        origin: performance.timeOrigin,
        requestStart: nav.requestStart, responseEnd: nav.responseEnd,
        domInteractive: nav.domInteractive, domContentLoaded: nav.domContentLoadedEventEnd,
        scriptsEnd: Math.max(0, ...scripts.map((e) => e.responseEnd)),
        firstPaint: paint.startTime,
      } : null);`);
    if (!timing) await sleep(50);
  }
  await sleep(3000);
  const memory = rollups();
  await window.close();
  const events = readFileSync(log, "utf8")
    .split("\n")
    .filter((line) => line.includes("execve(") && !line.includes("ENOENT"))
    .map((line) => {
      const [pid, time] = line.split(/\s+/);
      const program = /execve\("([^"]+)"/.exec(line)?.[1] ?? "?";
      return { pid, at: Number(time), program: basename(program) };
    });
  const t0 = started;
  console.log("start-up (ms from the driver's session request):");
  for (const event of events)
    console.log(
      `  ${((event.at - t0) * 1000).toFixed(0).padStart(6)}  exec ${event.program}`,
    );
  const page = (ms) => (timing.origin / 1000 + ms / 1000 - t0) * 1000;
  console.log(`  ${page(0).toFixed(0).padStart(6)}  page navigation starts`);
  console.log(
    `  ${page(timing.responseEnd).toFixed(0).padStart(6)}  index.html received`,
  );
  console.log(
    `  ${page(timing.scriptsEnd).toFixed(0).padStart(6)}  scripts received`,
  );
  console.log(
    `  ${page(timing.domInteractive).toFixed(0).padStart(6)}  document parsed`,
  );
  console.log(
    `  ${page(timing.domContentLoaded).toFixed(0).padStart(6)}  scripts run (DOMContentLoaded)`,
  );
  console.log(
    `  ${page(timing.firstPaint).toFixed(0).padStart(6)}  first contentful paint`,
  );
  console.log("memory after load (MiB: PSS = anonymous + file):");
  for (const p of memory.sort((a, b) => b.pss - a.pss))
    console.log(
      `  ${p.command.padEnd(28)} ${p.pss.toFixed(1).padStart(7)} = ${p.anon.toFixed(1)} + ${p.file.toFixed(1)}`,
    );
} finally {
  await window.close();
  bus.stop();
  remove();
}
