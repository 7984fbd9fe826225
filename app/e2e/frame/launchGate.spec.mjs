// The launch gate before the page's script has run: the page's own markup draws and animates it,
// and the script's gate carries on from the same point instead of revealing the logo again.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openApp, screenshot, startPageServer } from "../support/index.mjs";

const timeout = 60_000;

/** Holds back the page's entry script until `release` is called. */
async function holdEntryScript(context) {
  let release;
  const released = new Promise((resolve) => (release = resolve));
  await context.route(/\/assets\/index-[^/]*\.js$/, async (route) => {
    await released;
    await route.continue();
  });
  return { release: () => release() };
}

/** What the page shows of the gate: which gate draws it, its logos, and the hand's state. */
function gateState() {
  const hand = document.querySelector('[data-shape="hand"]');
  const starts = hand?.getAnimations().map((animation) => animation.startTime) ?? [];
  return {
    pageGate: document.getElementById("launch-gate") !== null,
    logos: document.querySelectorAll('svg[aria-label="Quillmoor"]').length,
    handOpacity: hand ? Number(window.getComputedStyle(hand).opacity) : null,
    handStart: starts[0] ?? null,
    inRoot: document.getElementById("root")?.contains(hand) ?? false,
    // Whether the full stylesheet applies, and how the gate's layer and name are laid out.
    fullSheet: [...document.querySelectorAll('link[rel="stylesheet"]')].some((link) => link.media === "all"),
    layer: (() => {
      const layer = hand?.closest(".fixed");
      const name = document.querySelector('[data-gate="name"]');
      if (!layer || !name) return null;
      const { width, height } = layer.getBoundingClientRect();
      const { fontFamily, fontSize } = window.getComputedStyle(name);
      const position = window.getComputedStyle(layer).position;
      return { position, width, height, fontFamily, fontSize, nameTop: name.offsetTop };
    })(),
  };
}

describe("the launch gate before the script", () => {
  let server;

  before(async () => {
    server = await startPageServer();
  });

  after(async () => {
    await server?.close();
  });

  for (const { name, revealedBefore } of [
    // The script arrives as soon as the page's gate has begun.
    { name: "mid-reveal", revealedBefore: false },
    // The script arrives after the reveal: the logo stays whole, the status line shows at once.
    { name: "after the reveal", revealedBefore: true },
  ])
    it(`is taken over by the script ${name} without revealing again`, { timeout }, async () => {
      let entry;
      const app = await openApp(server.origin, {
        prepare: async (context) => (entry = await holdEntryScript(context)),
        // The page cannot finish loading while its script is held back.
        waitUntil: "commit",
      });
      try {
        const { page } = app;
        await page.waitForFunction(() =>
          document
            .querySelector('[data-shape="hand"]')
            ?.getAnimations()
            .some(({ startTime }) => startTime !== null),
        );
        if (revealedBefore)
          await page.waitForFunction(() =>
            [...document.querySelectorAll("[data-shape]")].every(
              (shape) => shape.getAnimations()[0]?.playState === "finished",
            ),
          );
        const drawn = await page.evaluate(gateState);
        assert.equal(drawn.pageGate, true);
        assert.equal(drawn.inRoot, false);
        assert.equal(drawn.logos, 1);
        assert.equal(typeof drawn.handStart, "number", "the page's gate animates before the script");
        // The page's own first-screen rules draw the gate: the full stylesheet waits for the script.
        assert.equal(drawn.fullSheet, false);
        assert.equal(drawn.layer?.position, "fixed");
        assert.deepEqual(
          [drawn.layer.width, drawn.layer.height],
          await page.evaluate(() => [window.innerWidth, window.innerHeight]),
        );
        if (revealedBefore) assert.equal(drawn.handOpacity, 1);
        await screenshot(page, `frame-launch-gate-page-${name.replaceAll(" ", "-")}`);

        entry.release();
        await page.waitForFunction(() => document.getElementById("launch-gate") === null);
        const taken = await page.evaluate(gateState);
        assert.equal(taken.inRoot, true);
        assert.equal(taken.logos, 1);
        assert.equal(taken.handStart, drawn.handStart, "the script's reveal keeps the page's start");
        await page.waitForFunction(() => !document.querySelector("link[data-held-stylesheet]"));
        const styled = await page.evaluate(gateState);
        assert.equal(styled.fullSheet, true);
        assert.deepEqual(styled.layer, drawn.layer, "the full stylesheet draws the gate as the page did");
        if (revealedBefore) {
          assert.equal(taken.handOpacity, 1, "the revealed logo does not start over");
          await page.getByText("Starting the agent…").waitFor();
          assert.equal(
            await page
              .getByRole("status")
              .evaluate((status) => window.getComputedStyle(status).opacity !== "0"),
            true,
          );
        }
        await screenshot(page, `frame-launch-gate-script-${name.replaceAll(" ", "-")}`);
        assert.deepEqual(app.pageErrors, []);
      } finally {
        await app.close();
      }
    });
});
