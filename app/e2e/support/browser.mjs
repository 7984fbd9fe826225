// Chromium driven by playwright-core. A launch with the standard flags gets a fresh context (its own
// storage, permissions and pages) in one browser that the suite's process shares, started on first
// use; a launch with flags of its own (a fake microphone, trusted certificates, …) gets a browser of
// its own with a fresh profile folder.
import { readdirSync, readFileSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { guardPages } from "./pageGuard.mjs";

export const chromiumPath = process.env.QUILLMOOR_CHROMIUM ?? "/usr/bin/chromium";

// Chromium takes only the last --disable-features it is given, so this one repeats Playwright's
// own list (checked at launch: `featuresDropped`) and adds the address bar's popups, which
// Chromium builds for every context's window otherwise: two renderers that doubled what a test's
// page cost the processor.
const playwrightDisabledFeatures = [
  "AvoidUnnecessaryBeforeUnloadCheckSync",
  "DestroyProfileOnBrowserClose",
  "HttpsUpgrades",
  "HttpsFirstBalancedModeAutoEnable",
  "LensOverlay",
  "MediaRouter",
  "PaintHolding",
  "SuppressFullscreenFromUnfocusedView",
  "ThirdPartyStoragePartitioning",
  "AvoidCorsURLLoaderRestartOnRedirect",
  "TcpPortRandomizationWin",
  "OptimizationHints",
  "NetworkTimeServiceQuerying",
  "AimEnabled",
  "PreconnectToSearch",
  "msForceBrowserSignIn",
  "msEdgeUpdateLaunchServicesPreferredVersion",
];
const disabledFeatures = [
  ...playwrightDisabledFeatures,
  "WebUIOmniboxPopup",
  "WebUIOmniboxAimPopup",
  "WebUIOmniboxFullPopup",
];

export const chromiumFlags = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  `--disable-features=${disabledFeatures.join(",")}`,
];

/** The features that an earlier --disable-features of `argv` names and its last one leaves out. */
function featuresDropped(argv) {
  const lists = argv
    .filter((arg) => arg.startsWith("--disable-features="))
    .map((arg) => arg.slice("--disable-features=".length).split(","));
  const last = new Set(lists.at(-1) ?? []);
  return [...new Set(lists.slice(0, -1).flat())].filter((name) => !last.has(name));
}

/** The command line of the browser this process started (the one that Playwright talks to). */
function browserCommandLine() {
  for (const name of readdirSync("/proc")) {
    try {
      const argv = readFileSync(`/proc/${name}/cmdline`, "utf8").split("\0");
      if (!argv.includes("--remote-debugging-pipe") || argv.some((arg) => arg.startsWith("--type="))) continue;
      for (let pid = Number(name); pid > 1; ) {
        const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
        pid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
        if (pid === process.pid) return argv;
      }
    } catch {
      // gone meanwhile
    }
  }
  return [];
}

/**
 * The welcome questions as answered, so they do not cover a page 20 seconds after it opens. Only
 * the page itself asks them; a frame from another site may not reach its storage.
 */
/* global localStorage -- in the page */
function welcomeAnswered() {
  if (window !== window.top) return;
  try {
    if (localStorage.getItem("quillmoor.welcome") === null)
      localStorage.setItem(
        "quillmoor.welcome",
        JSON.stringify({ answers: { goal: ["exploring"] }, sent: true }),
      );
  } catch {
    // A document without storage of its own (an opaque origin) asks nothing either.
  }
}

// Starting Chromium costs far more than a context: the suite's tests share it. The process's exit
// closes it.
let shared;

function sharedBrowser() {
  if (!shared) {
    shared = chromium
      .launch({ executablePath: chromiumPath, headless: true, args: chromiumFlags })
      .then((browser) => {
        const dropped = featuresDropped(browserCommandLine());
        if (dropped.length > 0) {
          void browser.close();
          throw new Error(`Playwright disables features that chromiumFlags leaves out: ${dropped.join(", ")}`);
        }
        return browser;
      });
    shared.catch(() => (shared = undefined));
  }
  return shared;
}

async function contextOfItsOwn(args, viewport) {
  const profile = await mkdtemp(join(tmpdir(), "quillmoor-e2e-profile-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args,
    viewport,
  });
  return { context, remove: () => rm(profile, { recursive: true, force: true }) };
}

/**
 * A fresh browser context (`args` go to Chromium after the standard flags; `close` closes the
 * context, and the browser when it had one of its own). The welcome questions count as answered
 * unless `welcome` is "ask".
 */
export async function launchBrowser({ viewport = { width: 1280, height: 800 }, args = [], welcome } = {}) {
  const own = args.length > 0 ? await contextOfItsOwn([...chromiumFlags, ...args], viewport) : undefined;
  const context = own?.context ?? (await (await sharedBrowser()).newContext({ viewport }));
  // A busy two-core machine draws a page or answers a call in more than Playwright's 30 s at times:
  // every wait on the page has a minute.
  context.setDefaultTimeout(60_000);
  guardPages(context);
  if (welcome !== "ask") await context.addInitScript(welcomeAnswered);
  return {
    context,
    async close() {
      await context.close();
      await own?.remove();
    },
  };
}
