// The window while it saves a vault of 110 chunks. The window's main loop is probed from outside
// by WebDriver requests sent one after the other (each is served on that loop), and the longest
// time between two answers is the longest stall of the loop during the save. The page's own
// animation frames are no measure here: they run in the web process, which a stalled window
// does not stop.
//   node vault_window_bench.mjs <quillmoor executable> <vault_bench executable>
import { execFileSync } from "node:child_process";

import {
  privateHome,
  sessionBus,
  sleep,
  startWindowSession,
  unlockedKeyring,
} from "../../shell/tests/window/webdriver.mjs";

const [shell, vaultBench] = process.argv.slice(2);
const rounds = 3;

const { env, remove } = privateHome("quillmoor-vault-bench-");
const bus = await sessionBus(env);
unlockedKeyring(env);
let window;

// Sends one request after the other until `finished` answers true; the longest time between two
// answers.
async function probe(finished) {
  let previous = Date.now();
  let longest = 0;
  let answers = 0;
  for (;;) {
    const done = await finished();
    const now = Date.now();
    longest = Math.max(longest, now - previous);
    previous = now;
    answers += 1;
    if (done) return { longest, answers };
  }
}

try {
  execFileSync(vaultBench, ["--plant"], {
    env,
    stdio: ["ignore", "inherit", "inherit"],
  });
  window = await startWindowSession(shell, env);
  await window.inPage(`const done = arguments[arguments.length - 1];
    window.__QUILLMOOR__.invoke("secret_get", { name: "account.00.key" }).then(done, done);`);
  await sleep(3000); // the first screen settles

  const quiet = Date.now() + 3000;
  const idle = await probe(async () => {
    await window.call("GET", "/title");
    return Date.now() > quiet;
  });
  console.log(`no save, 3 s: longest wait for the window ${idle.longest} ms`);

  const results = [];
  for (let round = 0; round < rounds; round += 1) {
    // The save starts 200 ms after this script has answered, so that its answer does not wait.
    await window.inPage(
      `const [round, done] = arguments;
      window.__vaultSave = null;
      setTimeout(() => {
        const start = performance.now();
        window.__QUILLMOOR__
          .invoke("secret_set", { name: "account.00.key", value: "w".repeat(600) + round })
          .then(
            () => ({ ok: true }),
            (error) => ({ ok: false, error: String(error) }),
          )
          .then((outcome) => {
            window.__vaultSave = { ...outcome, save: performance.now() - start };
          });
      }, 200);
      done();`,
      round,
    );
    let outcome = null;
    const stalls = await probe(async () => {
      outcome = await window.inPage(
        `arguments[arguments.length - 1](window.__vaultSave);`,
      );
      return outcome !== null;
    });
    if (!outcome.ok) throw new Error(`secret_set failed: ${outcome.error}`);
    results.push({ ...outcome, ...stalls });
    console.log(
      `save ${round + 1}: ${outcome.save.toFixed(0)} ms; the window answered ${stalls.answers} ` +
        `requests meanwhile, the longest wait ${stalls.longest} ms`,
    );
  }
  console.log(
    `window during a 110-chunk save (${rounds} saves): longest wait for the window ` +
      `${Math.max(...results.map((r) => r.longest))} ms`,
  );
} finally {
  if (window) await window.close();
  bus.stop();
  remove();
}
