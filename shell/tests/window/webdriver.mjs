// Driving the real window through WebKitWebDriver: a private home for the shell, a WebDriver
// session on its window, and a small check reporter. Shared by the window tests.
import { execFileSync, spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { createServer } from "node:http";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { Buffer } from "node:buffer";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

export async function freePort() {
  const server = createServer();
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address();
  await new Promise((done) => server.close(done));
  return port;
}

/** A throwaway home (data, config, cache and runtime folders) and the environment that uses it. */
export function privateHome(prefix) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  const runtimeDir = join(home, "runtime");
  mkdirSync(runtimeDir, { mode: 0o700 });
  mkdirSync(join(home, "data", "applications"), { recursive: true });
  mkdirSync(join(home, "config"), { recursive: true });
  const env = {
    ...process.env,
    HOME: home,
    XDG_RUNTIME_DIR: runtimeDir,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
    // The test setting that allows automation of the window.
    QUILLMOOR_WEBDRIVER: "1",
    // No accessibility bus: its daemons would outlive the test.
    NO_AT_BRIDGE: "1",
    // One GStreamer plug-in registry for every test: made anew in each home, the scan of the
    // plug-ins holds the web view's first media request for many seconds on a busy machine.
    GST_REGISTRY_1_0:
      process.env.GST_REGISTRY_1_0 ??
      join(tmpdir(), `quillmoor-window-tests-gstreamer-${process.getuid()}.bin`),
  };
  // The web view's helpers may still be writing their caches while they exit.
  const remove = () => {
    try {
      rmSync(home, {
        recursive: true,
        force: true,
        maxRetries: 10,
        retryDelay: 200,
      });
    } catch (error) {
      console.log(`# could not remove ${home}: ${error.message}`);
    }
  };
  return { home, env, remove };
}

/**
 * A private D-Bus session for the shell and its web view; without one, GLib would autolaunch a
 * bus that outlives the test. Sets the address in `env`.
 */
export async function sessionBus(env) {
  const daemon = spawn(
    "dbus-daemon",
    ["--session", "--nofork", "--print-address=1"],
    {
      env,
      stdio: ["ignore", "pipe", "ignore"],
    },
  );
  const address = await new Promise((done, fail) => {
    let text = "";
    daemon.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) done(text.trim());
    });
    daemon.once("exit", () => fail(new Error("dbus-daemon did not start")));
  });
  env.DBUS_SESSION_BUS_ADDRESS = address;
  return { stop: () => daemon.kill("SIGTERM") };
}

/**
 * A keyring on the private bus of `env`, unlocked with a password drawn for this run: the vault of
 * the window works as on a desktop. Returns once the keyring serves the bus; it ends with the bus.
 */
export function unlockedKeyring(env) {
  execFileSync("gnome-keyring-daemon", ["--unlock", "--components=secrets"], {
    env,
    input: randomBytes(18).toString("base64"),
    stdio: ["pipe", "ignore", "inherit"],
  });
}

const drivers = new Set();

/** Stops every WebDriver started here (and with it the shell it launched). */
export function stopDrivers() {
  for (const driver of drivers) driver.kill("SIGTERM");
  drivers.clear();
}

/** Starts WebKitWebDriver and a session whose browser is the shell. */
export async function startWindowSession(executable, env) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    env,
    stdio: ["ignore", "inherit", "inherit"],
  });
  drivers.add(driver);
  const base = `http://127.0.0.1:${port}`;
  async function call(method, path, body) {
    const response = await fetch(base + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      // Starting the shell is the slowest call; none should take a minute.
      signal: AbortSignal.timeout(60_000),
    });
    const json = await response.json();
    if (!response.ok)
      throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }
  let session;
  const close = async () => {
    if (session) await call("DELETE", `/session/${session}`).catch(() => {});
    const exited = new Promise((done) => driver.once("exit", done));
    driver.kill("SIGTERM");
    drivers.delete(driver);
    await Promise.race([exited, sleep(5000)]);
  };
  try {
    for (let attempt = 0; ; attempt += 1) {
      try {
        await call("GET", "/status");
        break;
      } catch (error) {
        if (attempt > 50) throw error;
        await sleep(100);
      }
    }
    const created = await call("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary: resolve(executable), args: [] },
        },
      },
    });
    session = created.sessionId;
  } catch (error) {
    await close();
    throw error;
  }
  return {
    driverPid: driver.pid,
    call: (method, path, body) =>
      call(method, `/session/${session}${path}`, body),
    // Runs an async function in the page; it answers through `done`, its last argument.
    inPage: (source, ...args) =>
      call("POST", `/session/${session}/execute/async`, {
        script: source,
        args,
      }),
    close,
  };
}

/** Named checks that report as they go; `failures` counts the failed ones. */
export function checks() {
  const state = { failures: 0 };
  state.check = async (name, body) => {
    try {
      await body();
      console.log(`ok - ${name}`);
    } catch (error) {
      state.failures += 1;
      console.log(
        `not ok - ${name}\n  ${String(error.stack ?? error)
          .split("\n")
          .join("\n  ")}`,
      );
    }
  };
  return state;
}

/** Waits until the app's page has drawn its root. */
export async function pageRendered(inPage) {
  for (let attempt = 0; ; attempt += 1) {
    const rendered = await inPage(`const done = arguments[arguments.length - 1];
      done(document.getElementById("root")?.childElementCount ?? 0);`);
    if (rendered > 0) return;
    if (attempt > 100) throw new Error("the page did not render");
    await sleep(100);
  }
}

/** Keeps the window's screenshot as `<folder>/<name>`; answers it as the driver sends it (base64). */
export async function keepScreenshot({ call }, folder, name) {
  const shot = await call("GET", "/screenshot");
  writeFileSync(join(folder, name), Buffer.from(shot, "base64"));
  return shot;
}

/**
 * Waits in the page (or the current frame) until `condition`, an expression, is truthy and answers
 * its value: in rounds of 10 s, each inside WebDriver's script time-out, for at most `ms` in all.
 */
export async function waitInPage({ inPage }, condition, what, ms = 90_000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const value = await inPage(`const done = arguments[arguments.length - 1];
      const end = Date.now() + 10000;
      (function wait() {
        let value = false;
        try { value = (${condition}); } catch {}
        if (value) done(value);
        else if (Date.now() > end) done(false);
        else setTimeout(wait, 50);
      })();`);
    if (value) return value;
  }
  throw new Error(`timed out waiting for ${what}`);
}

/** An expression true once the page is past its launch gate and the gate has faded out. */
export const gateGone = `document.getElementById("root")?.childElementCount > 0 &&
  !document.body.textContent.includes("Starting the agent…") && !document.querySelector("[data-gate]")`;

/**
 * Waits until `condition` holds in the page and no animation that ends is still running, then for
 * two animation frames: a screenshot taken next shows that picture painted.
 */
export async function painted(session, condition = "true", what = "the page at rest") {
  await waitInPage(
    session,
    `(${condition}) && document.getAnimations().every((animation) =>
      animation.playState !== "running" || animation.effect?.getComputedTiming().endTime === Infinity)`,
    what,
  );
  await session.inPage(`const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => done()));`);
}

/**
 * One window test file: reads `<quillmoor executable> <artifacts folder>` from the command line,
 * gives the body a private home with its own session bus, gives up after `seconds`, runs the
 * teardown steps the body adds (last first) and exits with the outcome of its checks. The body
 * gets `{ executable, artifacts, home, env, check, report, onTeardown }`.
 */
export async function runWindowTest(name, { seconds, homePrefix = `quillmoor-${name}-` }, body) {
  const [executable, artifactsArg] = process.argv.slice(2);
  if (!executable || !existsSync(executable)) {
    console.error(`usage: node <test file> <quillmoor executable> <artifacts folder>`);
    process.exit(2);
  }
  const artifacts = resolve(artifactsArg ?? "artifacts");
  mkdirSync(artifacts, { recursive: true });
  const { home, env, remove } = privateHome(homePrefix);
  const bus = await sessionBus(env);
  setTimeout(() => {
    console.log(`not ok - ${name} did not finish within ${seconds} s`);
    stopDrivers();
    process.exit(1);
  }, seconds * 1000).unref();
  const report = checks();
  const teardown = [];
  try {
    await body({
      executable,
      artifacts,
      home,
      env,
      check: report.check,
      report,
      onTeardown: (step) => teardown.push(step),
    });
  } catch (error) {
    report.failures += 1;
    console.log(`not ok - ${name}\n  ${error.stack ?? error}`);
  } finally {
    for (const step of teardown.reverse()) await step();
    bus.stop();
    remove();
  }
  console.log(report.failures === 0 ? `${name}: all checks passed` : `${name}: ${report.failures} check(s) failed`);
  process.exit(report.failures === 0 ? 0 : 1);
}

/** Waits until the page has rendered and its launch gate has lifted (the agent answers). */
export function pageStarted(inPage) {
  return waitInPage(
    { inPage },
    `document.getElementById("root")?.childElementCount > 0 &&
      !document.body.textContent.includes("Starting the agent…")`,
    "the page past its launch gate",
  );
}

/** Waits (up to 30 s) until `folder` holds every name in `names`, each non-empty; returns them all. */
export async function waitForFiles(folder, names) {
  const { existsSync, readdirSync, statSync } = await import("node:fs");
  for (let attempt = 0; ; attempt += 1) {
    const present = existsSync(folder) ? readdirSync(folder) : [];
    const complete = names.every(
      (name) => present.includes(name) && statSync(join(folder, name)).size > 0,
    );
    if (complete) return present.sort();
    if (attempt > 300)
      throw new Error(`${folder} holds ${JSON.stringify(present)}, not ${JSON.stringify(names)}`);
    await sleep(100);
  }
}

/**
 * A JSON call to the window's own agent with its token, made from the page; 204 answers null. The
 * shell knows the agent's address only once the agent is up: until then the call waits (up to 20 s).
 */
export function agentCall({ inPage }, method, path, body) {
  return inPage(
    `const done = arguments[arguments.length - 1];
    const [method, path, body] = arguments;
    (async () => {
      let info = await window.__QUILLMOOR__.invoke("sidecar_info");
      for (let left = 100; !info && left > 0; left--) {
        await new Promise((resolve) => setTimeout(resolve, 200));
        info = await window.__QUILLMOOR__.invoke("sidecar_info");
      }
      if (!info) throw new Error("the agent never came up");
      const { port, token } = info;
      const response = await fetch("http://127.0.0.1:" + port + path, {
        method,
        headers: { authorization: "Bearer " + token, "content-type": "application/json" },
        body: body === null ? undefined : JSON.stringify(body),
      });
      done(response.status === 204 ? null : await response.json());
    })().catch((e) => done({ failed: String(e) }));`,
    method,
    path,
    body ?? null,
  );
}

/** A real press of the pointer on the middle of the element the CSS selector finds. */
export async function pointerClick({ call }, selector) {
  const element = await call("POST", "/element", {
    using: "css selector",
    value: selector,
  });
  // The pointer moves within the viewport only: bring the element into it first.
  await call("POST", "/execute/sync", {
    script: "arguments[0].scrollIntoView({ block: 'center', inline: 'center' });",
    args: [element],
  });
  await call("POST", "/actions", {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", origin: element, x: 0, y: 0 },
          { type: "pointerDown", button: 0 },
          { type: "pointerUp", button: 0 },
        ],
      },
    ],
  });
}

/**
 * The page once it has drawn, loaded again with the welcome questions answered (they would cover
 * it 20 s in) and `setup` (statements run in the page, awaited) done, past its launch gate.
 */
export async function welcomeAnswered(session, setup = "") {
  const { inPage, call } = session;
  await waitInPage(
    session,
    `document.getElementById("root")?.childElementCount > 0`,
    "the page",
  );
  const failed = await inPage(`const done = arguments[arguments.length - 1];
    localStorage.setItem("quillmoor.welcome", JSON.stringify({ answers: { goal: ["exploring"] }, sent: true }));
    (async () => { ${setup} })().then(() => done(null), (error) => done(String(error)));`);
  if (failed) throw new Error(`the page's setup failed: ${failed}`);
  await call("POST", "/refresh", {});
  // Past the launch gate the agent answers; before it, the page may not know its address yet.
  await pageStarted(inPage);
}

/**
 * The page, its welcome questions answered and `setup` done (`welcomeAnswered`), showing a new
 * project made from `template`; answers the project's id.
 */
export async function openNewProject(
  session,
  name,
  { template = "react-xr-developer", setup = "" } = {},
) {
  const { inPage } = session;
  await welcomeAnswered(session, setup);
  const project = await agentCall(session, "POST", "/projects", {
    name,
    template,
  });
  const id = project?.id;
  if (typeof id !== "string" || !/^[\w-]+$/.test(id))
    throw new Error(`no project: ${JSON.stringify(project)}`);
  await inPage(
    `const done = arguments[arguments.length - 1];
    history.pushState({}, "", "/projects/" + arguments[0]);
    dispatchEvent(new PopStateEvent("popstate"));
    done();`,
    id,
  );
  return id;
}

/**
 * A real press on the button whose text or title is `name`, once there is one, it is enabled and it
 * has stood still for a moment: a press aimed at a button that a transition is still moving lands
 * beside it.
 */
export async function pressButton(session, name) {
  // A press that missed its button (the button moved between finding it and the click) is pressed
  // again; the page tells which press its click reached.
  for (let attempt = 1; ; attempt += 1) {
    const press = `${Date.now()}-${attempt}`;
    await waitInPage(
      session,
      `(() => {
        for (const marked of document.querySelectorAll("[data-webdriver-press]")) marked.removeAttribute("data-webdriver-press");
        const button = [...document.querySelectorAll("button")].find(
          (b) => !b.disabled && (b.textContent.trim() === ${JSON.stringify(name)} || b.title === ${JSON.stringify(name)}));
        if (!button) return false;
        const { x, y, width, height } = button.getBoundingClientRect();
        const place = [x, y, width, height].join();
        const still = button.dataset.webdriverPlace === place;
        button.dataset.webdriverPlace = place;
        if (!still) return false;
        button.setAttribute("data-webdriver-press", "");
        button.addEventListener("click", () => { window.__webdriverPressed = ${JSON.stringify(press)}; }, { once: true });
        return true;
      })()`,
      `the button "${name}"`,
    );
    await pointerClick(session, "[data-webdriver-press]");
    const reached = await session.inPage(
      `arguments[arguments.length - 1](window.__webdriverPressed === ${JSON.stringify(press)})`,
    );
    if (reached) return;
    if (attempt === 3) throw new Error(`three presses of "${name}" never reached it`);
    console.log(`# the press of "${name}" missed the button: pressing again`);
  }
}
