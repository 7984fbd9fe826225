// The real window updates itself: the built shell (a test build that takes the updater's feed,
// key and certificate authority from the environment) runs from a throwaway install folder, finds
// a signed 0.21.5 on the download host stand-in (the same files plus a marker), installs it from
// the banner and comes back from the swapped folder: a new process, the marker beside it, one
// instance, a new agent. The banner is kept as a screenshot. Run under a virtual display
// (xvfb-run -a).
//   node update.test.mjs <test build of the quillmoor executable> <artifacts folder>
import { execFileSync, spawn } from "node:child_process";
import {
  cpSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import assert from "node:assert/strict";

import {
  checks,
  privateHome,
  sessionBus,
  sleep,
  startWindowSession,
  stopDrivers,
} from "./webdriver.mjs";

const [executable, artifactsArg] = process.argv.slice(2);
if (!executable || !existsSync(executable)) {
  console.error(
    "usage: node update.test.mjs <quillmoor executable> <artifacts folder>",
  );
  process.exit(2);
}
const artifacts = resolve(artifactsArg ?? "artifacts");
mkdirSync(artifacts, { recursive: true });
const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
const built = dirname(resolve(executable));

setTimeout(() => {
  console.log("not ok - the update test did not finish within 170 s");
  stopDrivers();
  process.exit(1);
}, 170_000).unref();

// The install folder, the release and the host.
const work = mkdtempSync(join(tmpdir(), "quillmoor-update-"));
const app = join(work, "Quillmoor");
const release = join(work, "release");
const site = join(work, "site");
for (const folder of [app, release]) {
  mkdirSync(folder);
  cpSync(join(built, "Quillmoor"), join(folder, "Quillmoor"));
  cpSync(join(built, "quillmoor-agent"), join(folder, "quillmoor-agent"));
  cpSync(join(built, "resources"), join(folder, "resources"), {
    recursive: true,
  });
}
writeFileSync(join(release, "resources", "marker-0.21.5.txt"), "0.21.5\n");
mkdirSync(site);
const archive = join(site, "quillmoor-0.21.5.tar.gz");
execFileSync("tar", ["-C", release, "-czf", archive, "."]);
execFileSync(
  "minisign",
  ["-G", "-W", "-p", join(work, "key.pub"), "-s", join(work, "key.sec")],
  { stdio: "ignore" },
);
execFileSync(
  "minisign",
  ["-S", "-s", join(work, "key.sec"), "-m", archive, "-t", "Quillmoor 0.21.5"],
  { stdio: "ignore" },
);
const base64 = (path) => readFileSync(path).toString("base64");
writeFileSync(
  join(site, "latest.json"),
  JSON.stringify({
    version: "0.21.5",
    notes: "A marker.",
    pub_date: "2026-12-01T00:00:00Z",
    platforms: {
      "linux-x86_64": {
        url: "{{origin}}/files/quillmoor-0.21.5.tar.gz",
        signature: base64(`${archive}.minisig`),
      },
    },
  }),
);
execFileSync(
  "openssl",
  [
    "req",
    "-x509",
    "-newkey",
    "ec",
    "-pkeyopt",
    "ec_paramgen_curve:prime256v1",
    "-nodes",
    "-days",
    "2",
    "-subj",
    "/CN=127.0.0.1",
    "-addext",
    "subjectAltName=IP:127.0.0.1",
    "-keyout",
    join(work, "host.key"),
    "-out",
    join(work, "host.crt"),
  ],
  { stdio: "ignore" },
);
const host = spawn(
  join(repo, "standins/bin/downloads"),
  [
    "--cert",
    join(work, "host.crt"),
    "--key",
    join(work, "host.key"),
    "--root",
    site,
  ],
  {
    stdio: ["ignore", "pipe", "inherit"],
  },
);
const port = await new Promise((done, fail) => {
  let text = "";
  host.stdout.on("data", (chunk) => {
    text += chunk;
    const found = /PORT=(\d+)/.exec(text);
    if (found) done(Number(found[1]));
  });
  host.once("exit", () => fail(new Error("the download host did not start")));
});

const { home, env, remove } = privateHome("quillmoor-update-home-");
Object.assign(env, {
  QUILLMOOR_UPDATER_TEST_ENDPOINT: `https://127.0.0.1:${port}/releases/latest.json`,
  QUILLMOOR_UPDATER_TEST_PUBKEY: base64(join(work, "key.pub")),
  QUILLMOOR_UPDATER_TEST_CA: join(work, "host.crt"),
  QUILLMOOR_AGENT_STANDIN: join(repo, "standins/bin/agent"),
});
const bus = await sessionBus(env);

// Processes by the file they run (a replaced file reads "… (deleted)").
function processes() {
  const found = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      const cmdline = readFileSync(`/proc/${name}/cmdline`, "utf8");
      found.push({
        pid: Number(name),
        ppid,
        exe: readlinkSync(`/proc/${name}/exe`),
        cmdline,
      });
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}
// The shells themselves, not their helper processes (which run the same file).
function shells() {
  const all = processes().filter((p) =>
    p.exe.startsWith(join(app, "Quillmoor")),
  );
  return all.filter((p) => !all.some((parent) => parent.pid === p.ppid));
}
// The agent programs started below a shell.
function agentsOf(pid) {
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
  return all.filter(
    (p) => p.pid !== pid && below.has(p.pid) && p.cmdline.includes("agent"),
  );
}
async function until(what, probe, seconds = 60) {
  for (let left = seconds * 10; left > 0; left -= 1) {
    const value = probe();
    if (value) return value;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}: ${JSON.stringify(shells())}`);
}

const report = checks();
const { check } = report;
let session;
try {
  session = await startWindowSession(join(app, "Quillmoor"), env);
  const [first] = await until("the first instance", () =>
    shells().length === 1 ? shells() : null,
  );
  const oldAgents = await until("the first agent", () => {
    const agents = agentsOf(first.pid);
    return agents.length > 0 ? agents.map((p) => p.pid) : null;
  });

  await check("the banner offers 0.21.5 and the install starts", async () => {
    const clicked =
      await session.inPage(`const done = arguments[arguments.length - 1];
      const find = (left) => {
        const banner = document.querySelector('[aria-label="Application update"]');
        const button = banner && banner.querySelector("button");
        // Found and on top: the launch screen has lifted.
        const box = button && button.getBoundingClientRect();
        const top = box && document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
        if (button && button.textContent.includes("Update") && button.contains(top)) {
          return done(banner.innerText);
        }
        if (left === 0) return done("no banner: " + document.body.innerText.slice(0, 300));
        setTimeout(() => find(left - 1), 200);
      };
      find(300);`);
    assert.match(clicked, /Quillmoor 0\.21\.5 is ready\./);
    // The relaunched instance has no driver, so the banner is the screenshot kept.
    await sleep(500);
    writeFileSync(
      join(artifacts, "window-update.png"),
      Buffer.from(await session.call("GET", "/screenshot"), "base64"),
    );
    await session.inPage(`const done = arguments[arguments.length - 1];
      document.querySelector('[aria-label="Application update"] button').click();
      done();`);
  });

  await check("the shell comes back from the swapped folder", async () => {
    const next = await until(
      "a new instance",
      () => {
        const now = shells().filter((p) => p.pid !== first.pid);
        return now.length > 0 ? now[0] : null;
      },
      90,
    );
    assert.equal(
      next.exe,
      join(app, "Quillmoor"),
      "runs the new file, not a replaced one",
    );
    assert.ok(
      existsSync(join(app, "resources", "marker-0.21.5.txt")),
      "the marker is in the folder",
    );
    assert.deepEqual(readdirSync(app).sort(), [
      "Quillmoor",
      "quillmoor-agent",
      "resources",
    ]);
    assert.deepEqual(
      readdirSync(work).filter((name) => name.startsWith(".")),
      [],
      "no staging left",
    );
    await until(
      "the old instance to end",
      () => !processes().some((p) => p.pid === first.pid),
    );
    assert.equal(shells().length, 1, "one instance");
    const agents = await until("the new agent", () => {
      const found = agentsOf(next.pid);
      return found.length > 0 ? found.map((p) => p.pid) : null;
    });
    assert.ok(
      agents.every((pid) => !oldAgents.includes(pid)),
      "a new agent",
    );
    assert.ok(
      oldAgents.every((pid) => !processes().some((p) => p.pid === pid)),
      "the old agent is gone",
    );
  });
} catch (error) {
  report.failures += 1;
  console.log(
    `not ok - the update run\n  ${String(error.stack ?? error)
      .split("\n")
      .join("\n  ")}`,
  );
} finally {
  await session?.close().catch(() => {});
  for (const shell of shells()) {
    try {
      process.kill(shell.pid, "SIGTERM");
    } catch {
      // already gone
    }
  }
  await sleep(1000);
  stopDrivers();
  host.kill("SIGTERM");
  bus.stop();
  remove();
  execFileSync("rm", ["-rf", work]);
}
console.log(
  report.failures === 0 ? "# all passed" : `# ${report.failures} failed`,
);
process.exit(report.failures === 0 ? 0 : 1);
