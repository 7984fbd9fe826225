// From page load to the home screen: the launch gate shows the logo's reveal, leaves with its
// 0.45 s exit, and the project rows are there. The target is the reveal's own length (read from
// the logo's springs) plus the exit plus under 100 ms; the stand-in agent holds a few projects.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import {
  createProject,
  machineNote,
  openPage,
  reportNote,
  reportTimes,
  requireBuiltPage,
  startWorld,
} from "./measure.mjs";

const appDir = fileURLToPath(new URL("../../app/", import.meta.url));
const exitMs = 450;
const slackMs = 100;
const runs = 7;

requireBuiltPage();

function number(source, pattern, what) {
  const match = pattern.exec(source);
  if (!match) throw new Error(`could not read ${what} from the logo's source`);
  return Number(match[1]);
}

/** The logo's reveal in milliseconds: the last shape's delay plus its slowest spring. */
async function designedRevealMs() {
  const source = readFileSync(join(appDir, "src/frame/launch/logoArt.ts"), "utf8");
  const springOf = (name) => ({
    stiffness: number(
      source,
      new RegExp(`${name}[^=]*=\\s*\\{[^}]*stiffness:\\s*([\\d.]+)`),
      `${name} stiffness`,
    ),
    damping: number(source, new RegExp(`${name}[^=]*=\\s*\\{[^}]*damping:\\s*([\\d.]+)`), `${name} damping`),
  });
  const hand = springOf("handSpring");
  const feather = springOf("featherSpring");
  const delayChildren = number(source, /firstDelayMs\s*=\s*([\d.]+)/, "the first shape's delay");
  const stagger = number(source, /staggerMs\s*=\s*([\d.]+)/, "the stagger");
  const handRise = number(source, /handRise\s*=\s*([\d.]+)/, "the hand's rise");
  const featherScale = number(source, /featherScale\s*=\s*([\d.]+)/, "the shapes' start scale");
  const offsetsBlock = /const offsets[^{]*\{([^}]*)\}/.exec(source)?.[1] ?? "";
  const offsets = [...offsetsBlock.matchAll(/\[\s*(-?[\d.]+),\s*(-?[\d.]+)\s*\]/g)].map((m) => [
    Number(m[1]),
    Number(m[2]),
  ]);
  if (offsets.length === 0) throw new Error("could not read the shapes' offsets from the logo's source");

  const motionDom = createRequire(join(appDir, "package.json")).resolve("motion-dom");
  const { spring, calcGeneratorDuration } = await import(pathToFileURL(motionDom).href);
  const settle = (from, to, options) => calcGeneratorDuration(spring({ keyframes: [from, to], ...options }));

  // The hand rises first, then the other shapes one after the other.
  const handMs = Math.max(settle(0, 1, hand), settle(handRise, 0, hand));
  let reveal = delayChildren + handMs;
  offsets.forEach(([x, y], index) => {
    const shapeMs = Math.max(
      settle(0, 1, feather),
      settle(featherScale, 1, feather),
      settle(x, 0, feather),
      settle(y, 0, feather),
    );
    reveal = Math.max(reveal, delayChildren + (index + 1) * stagger + shapeMs);
  });
  return reveal;
}

/**
 * Runs in the page before its scripts: marks (from navigation start) when the gate first shows,
 * when its animations start (with its first frame on screen), when its exit starts, when it has
 * gone, and when the project rows are in the DOM.
 */
function watchLaunch() {
  const marks = {};
  window.__launchMarks = marks;
  const gateOf = () => document.querySelector('svg[aria-label="Quillmoor"]')?.closest("div.fixed");
  const look = () => {
    const now = performance.now();
    const gate = gateOf();
    if (gate && marks.gateShown === undefined) marks.gateShown = now;
    if (gate && marks.gateStart === undefined) {
      const starts = gate
        .getAnimations({ subtree: true })
        .map((animation) => animation.startTime)
        .filter((start) => typeof start === "number");
      if (starts.length > 0) marks.gateStart = Math.min(...starts);
    }
    if (gate && marks.exitStart === undefined) {
      const opacity = gate.style.opacity;
      if (gate.getAnimations().length > 0 || (opacity !== "" && Number(opacity) < 1)) marks.exitStart = now;
    }
    if (!gate && marks.gateShown !== undefined && marks.gateGone === undefined) marks.gateGone = now;
    if (marks.rows === undefined && document.querySelector('ul[aria-label="Projects"] a')) marks.rows = now;
    if (marks.gateGone !== undefined && marks.rows !== undefined && marks.shown === undefined) {
      marks.shown = now;
      requestAnimationFrame(() => setTimeout(() => (marks.shownFrame = performance.now())));
    }
  };
  new MutationObserver(look).observe(document, {
    subtree: true,
    childList: true,
    attributes: true,
    characterData: true,
  });
  // Animations that run off the main thread change no attribute: look once a frame as well.
  const frame = () => {
    look();
    if (marks.shown === undefined) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

const revealMs = await designedRevealMs();
const targetMs = revealMs + exitMs + slackMs;

const world = await startWorld(async (agent) => {
  for (const name of ["Orbit garden", "Hand menu", "Portal demo", "Room scan"])
    await createProject(agent, name);
  return {};
});
try {
  console.log(machineNote());
  const marks = [];
  for (let run = 0; run < runs; run++) {
    const { page, close } = await openPage(world.server, world.agent, "/", {
      watch: watchLaunch,
    });
    try {
      await page.waitForFunction(() => window.__launchMarks?.shownFrame !== undefined, null, {
        timeout: 30_000,
        polling: 100,
      });
      marks.push(
        await page.evaluate(() => ({
          ...window.__launchMarks,
          scriptsRun: performance.getEntriesByType("navigation")[0].domContentLoadedEventEnd,
          firstPaint: performance
            .getEntriesByType("paint")
            .find(({ name }) => name === "first-contentful-paint")?.startTime,
        })),
      );
    } finally {
      await close();
    }
  }
  console.log(
    `logo reveal as designed: ${revealMs.toFixed(0)} ms; gate exit ${exitMs} ms; ` +
      `target ${revealMs.toFixed(0)} + ${exitMs} + ${slackMs} ms`,
  );
  reportTimes(
    "page load → gate gone and project rows shown (next frame)",
    marks.map((m) => m.shownFrame),
    targetMs,
  );
  const notes = [
    ["page load → project rows in the DOM", (m) => m.rows],
    ["page load → scripts run (DOMContentLoaded)", (m) => m.scriptsRun],
    ["page load → gate drawn", (m) => m.gateShown],
    // The reveal runs from here: the first frame the browser puts on screen.
    ["page load → gate's animations start", (m) => m.gateStart],
    ["page load → first contentful paint", (m) => m.firstPaint],
    ["reveal as seen (gate drawn → exit starts)", (m) => m.exitStart - m.gateShown],
    ["exit as seen (exit starts → gate gone)", (m) => m.gateGone - m.exitStart],
    ["beyond reveal and exit (load → shown, less both as designed)", (m) => m.shownFrame - revealMs - exitMs],
  ];
  for (const [name, figure] of notes) reportNote(name, marks.map(figure));
} finally {
  await world.close();
}
