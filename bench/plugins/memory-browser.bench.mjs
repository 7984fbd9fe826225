// The memory list in Chromium, on the built page with the stand-in agent holding 2,000 items of the
// user: the section's list to first paint with the items already read (target under 100 ms, the
// cross-fade's 120 ms exit not counted) and opening one item to the painted body (under 16 ms). The
// list draws the items in view, so its first paint is its first items; the items opened are among
// them.
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  addFakeShell,
  launchBrowser,
  startPageServer,
  startStandinAgent,
} from "../../app/e2e/support/index.mjs";
import {
  machineNote,
  pageDir,
  reportTimes,
  requireBuiltPage,
} from "../page/measure.mjs";

const itemCount = 2000;
const rounds = 15;
const crossFadeExitMs = 120;
const kinds = [
  "preference",
  "convention",
  "fact",
  "decision",
  "failure",
  "lesson",
  "procedure",
  "reference",
];

requireBuiltPage();

const home = await mkdtemp(join(tmpdir(), "memory-bench-"));
const folder = join(home, ".quillmoor", "memory");
await mkdir(folder, { recursive: true });
for (let i = 0; i < itemCount; i++) {
  const id = `m-${i.toString(16).padStart(12, "0")}`;
  const item = {
    id,
    scope: "user",
    kind: kinds[i % kinds.length],
    title: `Item ${i + 1}: keep the scene's units in metres`,
    body: `What to remember number ${i + 1}.\nIt has a second line.`,
    pinned: i % 50 === 0,
    stale: i % 97 === 0,
    provenance: i % 3 === 0 ? "user_explicit" : "agent",
    createdAt: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
    uses: i % 5,
    archived: false,
  };
  await writeFile(join(folder, `${id}.json`), JSON.stringify(item));
}

const server = await startPageServer(pageDir);
const agent = await startStandinAgent({
  pageOrigin: server.origin,
  homeDir: home,
});
const browser = await launchBrowser({ viewport: { width: 1440, height: 900 } });
await addFakeShell(browser.context, { sidecar: agent.sidecar });
const page = await browser.context.newPage();
await page.goto(`${server.origin}/settings?section=memory`);
await page
  .locator('[data-memory-item="m-000000000000"]')
  .waitFor({ timeout: 60_000 });

// From the click to the frame after `done()` holds, measured in the page.
const clickToFrame = (selector, done) =>
  page.evaluate(
    ([selector, done]) =>
      new Promise((resolve) => {
        const start = performance.now();
        const check = new Function(done);
        const observer = new MutationObserver(() => {
          if (!check()) return;
          observer.disconnect();
          requestAnimationFrame(() =>
            setTimeout(() => resolve(performance.now() - start)),
          );
        });
        observer.observe(document.body, {
          subtree: true,
          childList: true,
          attributes: true,
        });
        document.querySelector(selector).click();
      }),
    [selector, done],
  );

const firstPaint = [];
const opening = [];
for (let round = 0; round < rounds; round++) {
  await page
    .locator('nav[aria-label="Settings"] a[href$="section=budget"]')
    .click();
  await page.getByRole("heading", { name: "Run budget" }).waitFor();
  firstPaint.push(
    (await clickToFrame(
      'nav[aria-label="Settings"] a[href$="section=memory"]',
      `return document.querySelector('[data-memory-item="m-000000000000"]') !== null;`,
    )) - crossFadeExitMs,
  );
  const nth = 1 + (round % 10);
  opening.push(
    await clickToFrame(
      `[data-memory-item="m-${nth.toString(16).padStart(12, "0")}"] button[aria-expanded]`,
      `return document.querySelector('[data-memory-item="m-${nth.toString(16).padStart(12, "0")}"] button[aria-expanded="true"]') !== null;`,
    ),
  );
}
console.log(machineNote());
reportTimes(
  `memory list of ${itemCount} items to first paint, cross-fade exit taken out`,
  firstPaint,
  100,
);
reportTimes(
  `opening one of ${itemCount} items to the painted body`,
  opening,
  16,
);

await browser.close();
await agent.close();
await server.close();
await rm(home, { recursive: true, force: true });
