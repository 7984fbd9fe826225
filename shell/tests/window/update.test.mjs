// The real window updates itself: the built shell (a test build that takes the updater's feed,
// key and certificate authority from the environment) runs from a throwaway install folder, finds
// a signed 0.21.5 on the download host stand-in (the same files plus a marker), installs it from
// the banner and comes back from the swapped folder: a new process, the marker beside it, one
// instance, a new agent. The banner is kept as a screenshot. Run under a virtual display
// (xvfb-run -a).
//   node update.test.mjs <test build of the quillmoor executable> <artifacts folder>
import { existsSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import assert from "node:assert/strict";

import { prepareUpdate } from "./update.fixture.mjs";
import {
  checks,
  painted,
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

setTimeout(() => {
  console.log("not ok - the update test did not finish within 170 s");
  stopDrivers();
  process.exit(1);
}, 170_000).unref();

const fixture = await prepareUpdate(executable);
const { app, work, env, shells, agentsOf, processes, until } = fixture;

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
    // The relaunched instance has no driver, so the banner is the screenshot kept: once it has
    // slid in (its rise is driven from script, not an animation the page lists).
    await painted(
      session,
      `(() => {
        const style = getComputedStyle(document.querySelector('[aria-label="Application update"]'));
        return style.opacity === "1" && ["none", "matrix(1, 0, 0, 1, 0, 0)"].includes(style.transform);
      })()`,
      "the banner at rest",
    );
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
  await fixture.cleanup();
}
console.log(
  report.failures === 0 ? "# all passed" : `# ${report.failures} failed`,
);
process.exit(report.failures === 0 ? 0 : 1);
