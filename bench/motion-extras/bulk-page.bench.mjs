// Bulk copy at 4,095 objects, on the built page with the stand-in agent and the project's preview
// listing a cube with a 24-key track and 4,095 crates: "Select shown" (a hundred crates found by
// the search, from the click to the count painted; no target of its own, reported against the
// 300 ms of Apply) and Apply to the timeline shown (target under 300 ms; from the click on Apply to
// the copied tracks' first rows painted: the timeline draws the rows in view). The panel is driven from inside the page: with this many
// objects the preview's answers keep the page's thread busy, and the driver's own waits for a
// quiet frame would time the driver rather than the panel.   BULK_ROUNDS (3)
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { reportTimes, saveTake, startMotionWorld } from "../motion-editor/world.mjs";

const crateCount = 4095;
const rounds = Number(process.env.BULK_ROUNDS ?? 3);
const crateName = (i) => `Crate ${String(i).padStart(4, "0")}`;
const crates = Array.from(
  { length: crateCount },
  (_, i) =>
    `      <mesh motionId="crate-${i + 1}" name="${crateName(i + 1)}" position={[${(i % 64) * 0.1}, 0, -2]} />`,
);
const SCENE = `export default function App() {
  return (
    <group name="Stage">
      <mesh motionId="cube" name="Cube" position={[0, 1.2, -1]} />
${crates.join("\n")}
    </group>
  );
}
`;
const keys = Array.from({ length: 24 }, (_, k) => ({
  frame: k * 5,
  value: [0, k * 0.1, 0],
  interpolation: "linear",
}));

const world = await startMotionWorld();
const { agent } = world;
const applied = [];
const selecting = [];
for (let round = 0; round < rounds; round++) {
  const projectId = await world.createProject(`Bulk bench ${round}`);
  await writeFile(join(agent.projectsDir, projectId, "App.jsx"), SCENE);
  await saveTake(agent, projectId, {
    version: 1,
    fps: { numerator: 30, denominator: 1 },
    durationFrames: 150,
    tracks: [{ id: "track-1", target: "cube", property: "position", keys }],
  });
  const { page, close } = await world.openAnimation(projectId);
  await page.waitForFunction(
    () => document.querySelector('select[aria-label="Animated object"]')?.options.length > 4000,
    null,
    { timeout: 240_000 },
  );
  await page.evaluate(() => {
    const choice = document.querySelector('select[aria-label="Animated object"]');
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(choice, "cube");
    choice.dispatchEvent(new Event("change", { bubbles: true }));
  });
  await page.evaluate(() =>
    [...document.querySelectorAll("summary")]
      .find((item) => item.textContent === "Copy animation to objects")
      .click(),
  );
  for (let prefix = 0; prefix * 100 <= crateCount; prefix++) {
    const took = await page.evaluate(
      ({ search, expected }) => {
        const input = document.querySelector('input[aria-label="Find destination objects"]');
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, search);
        input.dispatchEvent(new Event("input", { bubbles: true }));
        const button = [...document.querySelectorAll("button")].find(
          (item) => item.textContent === "Select shown",
        );
        const start = performance.now();
        button.click();
        return window.__benchUntil(
          () =>
            [...document.querySelectorAll("span")].some(
              (item) => item.textContent === `${expected} selected`,
            ),
          start,
        );
      },
      {
        search: `Crate ${String(prefix).padStart(2, "0")}`,
        expected: Math.min(crateCount, (prefix + 1) * 100 - 1),
      },
    );
    selecting.push(took.frame);
  }
  await page.evaluate(() =>
    [...document.querySelectorAll("button")].find((item) => item.textContent === "Preview changes").click(),
  );
  await page.waitForFunction(
    (last) =>
      [...document.querySelectorAll("button")].some(
        (item) => item.textContent === `Apply to ${last} objects` && !item.disabled,
      ),
    crateCount,
    { timeout: 120_000, polling: 500 },
  );
  const shown = await page.evaluate((last) => {
    const button = [...document.querySelectorAll("button")].find(
      (item) => item.textContent === `Apply to ${last} objects`,
    );
    const start = performance.now();
    button.click();
    return window.__benchUntil(
      () => document.querySelector('[aria-label^="Remove position track for crate-"]') !== null,
      start,
      120_000,
    );
  }, crateCount);
  applied.push(shown.frame);
  await close();
}
reportTimes(
  `bulk copy with ${crateCount} objects: Select shown (100 more) to the count painted`,
  selecting,
  300,
);
reportTimes(`bulk copy to ${crateCount} objects: Apply to the timeline shown`, applied, 300);

await world.close();
