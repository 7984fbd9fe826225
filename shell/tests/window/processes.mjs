// The processes of this user as /proc shows them, for tests that follow a shell across a relaunch
// (the relaunched instance has no driver to ask).
import { readdirSync, readFileSync, readlinkSync } from "node:fs";

import { sleep } from "./webdriver.mjs";

/** Every readable process: its id, its parent's, its state letter, the file it runs (a replaced one reads "… (deleted)"), its command line. */
export function processes() {
  const found = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const [state, ppid] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const cmdline = readFileSync(`/proc/${name}/cmdline`, "utf8");
      found.push({
        pid: Number(name),
        ppid: Number(ppid),
        state,
        exe: readlinkSync(`/proc/${name}/exe`),
        cmdline,
      });
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

/** The shells running a file under `prefix`, not their helper processes (which run the same file). */
export function shellsRunning(prefix) {
  const all = processes().filter((p) => p.exe.startsWith(prefix));
  return all.filter((p) => !all.some((parent) => parent.pid === p.ppid));
}

/** Every process started below the process `pid`, however deep. */
export function descendantsOf(pid) {
  const all = processes();
  const below = new Set([pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of all)
      if (below.has(p.ppid) && !below.has(p.pid)) {
        below.add(p.pid);
        grew = true;
      }
  }
  return all.filter((p) => p.pid !== pid && below.has(p.pid));
}

/** The agent programs started below the process `pid`. */
export const agentsOf = (pid) =>
  descendantsOf(pid).filter((p) => p.cmdline.includes("agent"));

export const isRunning = (pid) => processes().some((p) => p.pid === pid);

/** The shells, their helpers and the agents as a table, for a wait that failed to say what ran. */
export function shellsAndAgents() {
  const rows = processes()
    .filter((p) => /quillmoor/i.test(p.exe) || p.cmdline.includes("agent"))
    .map((p) => `\n  ${p.pid} ${p.ppid} ${p.state} ${p.exe} ${p.cmdline.split("\0").join(" ").slice(0, 160)}`);
  return `\n  pid ppid state exe command${rows.join("")}`;
}

/**
 * Asks `probe` every 100 ms until it answers something truthy, for at most `seconds`; on time-out
 * the error names what ran then.
 */
export async function until(what, probe, seconds = 60, describe = shellsAndAgents) {
  for (let left = seconds * 10; left > 0; left -= 1) {
    const value = probe();
    if (value) return value;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}${describe()}`);
}

/**
 * Ends the shells `found` (SIGTERM) and waits, at most `seconds`, until they and every process
 * below them (their agents, the web view's helpers) are gone; on time-out it says what still runs
 * and goes on.
 */
export async function endShells(found, seconds = 30) {
  const pids = found.flatMap((shell) => [shell.pid, ...descendantsOf(shell.pid).map((p) => p.pid)]);
  for (const shell of found) {
    try {
      process.kill(shell.pid, "SIGTERM");
    } catch {
      // already gone
    }
  }
  const ended = () => {
    const running = new Set(processes().map((p) => p.pid));
    return pids.every((pid) => !running.has(pid));
  };
  await until("the shells and the processes below them to end", ended, seconds).catch((error) =>
    console.log(`# ${error.message.split("\n").join("\n# ")}`),
  );
}
