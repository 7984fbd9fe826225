// From "Installing…" (the install cover appearing) to the relaunched instance: its process start,
// and its page's first request to its agent, sent once its scripts have drawn the launch screen
// and the new agent is up (an upper bound of the first paint; the relaunched window has no driver
// to ask). Target for the first paint: under 3 s. One round: each round replaces the folder.
//   node restart.bench.mjs <test build of the quillmoor executable>
import { readFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join } from "node:path";

import { prepareUpdate } from "../../shell/tests/window/update.fixture.mjs";
import { startWindowSession } from "../../shell/tests/window/webdriver.mjs";

const [executable] = process.argv.slice(2);
const fixture = await prepareUpdate(executable);
const { app, env, home, shells, until } = fixture;

// The shell's log lines of page requests to the agent, with their times.
function healthRequests() {
  const file = execFileSync("find", [home, "-name", "Quillmoor.log"], {
    encoding: "utf8",
  }).trim();
  if (!file) return [];
  return readFileSync(file.split("\n")[0], "utf8")
    .split("\n")
    .map((line) => /^\[([^\]]+)\].*OPTIONS \/health/.exec(line))
    .filter(Boolean)
    .map((found) => Date.parse(found[1]));
}

// A process's start, in milliseconds since the epoch (clock ticks of 10 ms after boot).
function startTime(pid) {
  const boot = Number(
    /^btime (\d+)$/m.exec(readFileSync("/proc/stat", "utf8"))[1],
  );
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const ticks = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]);
  return boot * 1000 + ticks * 10;
}

let session;
try {
  session = await startWindowSession(join(app, "Quillmoor"), env);
  const [first] = await until("the first instance", () =>
    shells().length === 1 ? shells() : null,
  );
  await session.inPage(`const done = arguments[arguments.length - 1];
    const find = (left) => {
      const button = document.querySelector('[aria-label="Application update"] button');
      const box = button && button.getBoundingClientRect();
      const top = box && document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
      if (button && button.contains(top)) return done();
      if (left === 0) return done();
      setTimeout(() => find(left - 1), 100);
    };
    find(600);`);
  const before = healthRequests().length;
  // Click, then watch for the cover from inside the page; it answers the time it appeared.
  const covered =
    await session.inPage(`const done = arguments[arguments.length - 1];
    // Answered in the same turn as the change that shows the cover.
    const observer = new MutationObserver(() => {
      if (!document.body.textContent.includes("Installing the update")) return;
      observer.disconnect();
      done(Date.now());
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    document.querySelector('[aria-label="Application update"] button').click();`);
  const next = await until(
    "the new instance",
    () => shells().find((p) => p.pid !== first.pid),
    90,
  );
  const requests = await until(
    "the new page's first request",
    () => {
      const all = healthRequests();
      return all.length > before ? all : null;
    },
    90,
  );
  const started = startTime(next.pid);
  const toProcess = (started - covered) / 1000;
  const toPage = (requests[before] - covered) / 1000;
  console.log(
    `"Installing…" to the new process started: ${toProcess.toFixed(2)} s`,
  );
  console.log(
    `"Installing…" to the relaunched page's first agent request: ${toPage.toFixed(2)} s ` +
      `(target for the first paint < 3 s: ${toPage < 3 ? "met" : "not shown by this upper bound"})`,
  );
} finally {
  await session?.close().catch(() => {});
  await fixture.cleanup();
}
process.exit(0);
