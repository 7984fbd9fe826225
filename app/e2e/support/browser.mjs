// Chromium driven by playwright-core, with a fresh profile folder for every launch.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { guardPages } from "./pageGuard.mjs";

export const chromiumPath = process.env.QUILLMOOR_CHROMIUM ?? "/usr/bin/chromium";

export const chromiumFlags = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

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

/**
 * Launches Chromium (with `args` after `flags`, the standard flags by default); `close` also removes
 * the profile folder. The welcome questions count as answered unless `welcome` is "ask".
 */
export async function launchBrowser({
  viewport = { width: 1280, height: 800 },
  flags = chromiumFlags,
  args = [],
  welcome,
} = {}) {
  const profile = await mkdtemp(join(tmpdir(), "quillmoor-e2e-profile-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: [...flags, ...args],
    viewport,
  });
  guardPages(context);
  if (welcome !== "ask") await context.addInitScript(welcomeAnswered);
  return {
    context,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}
