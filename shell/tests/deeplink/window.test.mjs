// A link opened with xdg-open reaches the real window: the shell registers its scheme at start,
// the system starts a second process with the link, that process hands it to the running one and
// ends, and the page hears "deep-link://new-url". Run under a virtual display (xvfb-run -a).
//   node window.test.mjs <path of the quillmoor executable>
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import assert from "node:assert/strict";
import {
  checks,
  privateHome,
  sleep,
  startWindowSession,
} from "../window/webdriver.mjs";

const [executable] = process.argv.slice(2);
if (!executable || !existsSync(executable)) {
  console.error("usage: node window.test.mjs <quillmoor executable>");
  process.exit(2);
}

// A throwaway home, so the machine's own handlers stay untouched; the generic desktop, so that
// xdg-open looks the handler up itself.
const { home, env, remove } = privateHome("quillmoor-deeplink-");
delete env.XDG_CURRENT_DESKTOP;
delete env.DESKTOP_SESSION;
const desktopEntry = join(
  home,
  "data",
  "applications",
  "com.quillmoor.desktop.desktop",
);
const logFile = join(
  home,
  "data",
  "com.quillmoor.desktop",
  "logs",
  "Quillmoor.log",
);

function run(program, args, timeoutMs = 20000) {
  return new Promise((done) => {
    const child = spawn(program, args, {
      env,
      stdio: ["ignore", "pipe", "inherit"],
    });
    let output = "";
    child.stdout.on("data", (chunk) => (output += chunk));
    const timer = setTimeout(() => child.kill("SIGKILL"), timeoutMs);
    child.on("exit", (code) => {
      clearTimeout(timer);
      done({ code, output });
    });
  });
}

async function waitFor(what, probe, attempts = 100) {
  for (let attempt = 0; ; attempt += 1) {
    const value = await probe();
    if (value) return value;
    if (attempt >= attempts) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

const report = checks();
let window;
try {
  window = await startWindowSession(executable, env);
  const { inPage } = window;
  await waitFor("the page", () =>
    inPage(`const done = arguments[arguments.length - 1];
      done(typeof window.__QUILLMOOR__ === "object" && (document.getElementById("root")?.childElementCount ?? 0) > 0);`),
  );
  await inPage(`const done = arguments[arguments.length - 1];
    window.__linksHeard = [];
    window.__QUILLMOOR__.listen("deep-link://new-url", (links) => window.__linksHeard.push(links));
    done();`);
  const linksHeard = () =>
    inPage(
      `const done = arguments[arguments.length - 1]; done(window.__linksHeard);`,
    );

  await report.check(
    "the shell registers its scheme as the default handler",
    async () => {
      await waitFor("the desktop entry", () => existsSync(desktopEntry));
      const entry = readFileSync(desktopEntry, "utf8");
      assert.match(entry, /^Exec=.*\/Quillmoor %u$/m);
      assert.match(entry, /^MimeType=x-scheme-handler\/quillmoor;$/m);
      await waitFor(
        "the default handler",
        async () => {
          const answer = await run("xdg-mime", [
            "query",
            "default",
            "x-scheme-handler/quillmoor",
          ]);
          return answer.output.trim() === "com.quillmoor.desktop.desktop";
        },
        20,
      );
    },
  );

  await report.check(
    "a second launch without a link ends at once and emits nothing",
    async () => {
      const second = await run(resolve(executable), []);
      assert.equal(second.code, 0);
      // The running window took the launch before the second process ended, and its events reach
      // the page in order with its answers: once a call made now is answered, an event from that
      // launch would have been heard.
      const heard = await inPage(`const done = arguments[arguments.length - 1];
        window.__QUILLMOOR__.invoke("plugin:app|version").then(
          () => done(window.__linksHeard), (e) => done("failed: " + e));`);
      assert.deepEqual(heard, []);
    },
  );

  await report.check(
    "xdg-open hands the link to the running window",
    async () => {
      const opened = await run("xdg-open", ["quillmoor://skills/abc"]);
      assert.equal(opened.code, 0);
      const heard = await waitFor("the link in the page", async () => {
        const links = await linksHeard();
        return links.length > 0 ? links : null;
      });
      assert.deepEqual(heard, [["quillmoor://skills/abc"]]);
    },
  );

  await report.check("the link is logged, and flushed at once", async () => {
    assert.match(
      readFileSync(logFile, "utf8"),
      /deep link: quillmoor:\/\/skills\/abc/,
    );
  });

  await report.check("the window has the focus", async () => {
    assert.equal(
      await inPage(
        `const done = arguments[arguments.length - 1]; done(document.hasFocus());`,
      ),
      true,
    );
  });

  await report.check("the page reads the link as current", async () => {
    const current = await inPage(`const done = arguments[arguments.length - 1];
      window.__QUILLMOOR__.invoke("plugin:deep-link|get_current").then(done, (e) => done("failed: " + e));`);
    assert.deepEqual(current, ["quillmoor://skills/abc"]);
  });
} catch (error) {
  report.failures += 1;
  console.log(`not ok - deep-link window test\n  ${error.stack ?? error}`);
} finally {
  await window?.close();
  remove();
}
console.log(
  report.failures === 0
    ? "deep links: all checks passed"
    : `deep links: ${report.failures} check(s) failed`,
);
process.exit(report.failures === 0 ? 0 : 1);
