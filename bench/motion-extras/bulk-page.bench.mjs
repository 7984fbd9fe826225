// Bulk copy's Apply to the timeline shown (target under 300 ms): the built page with the stand-in agent
// and the project's preview listing a cube with a 24-key track and 4,095 crates. The crates are chosen
// a hundred at a time through the search; the time runs from the click on Apply to the last crate's
// track row in the timeline, painted.
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { reportTimes, saveTake, startMotionWorld } from "../motion-editor/world.mjs";

const crateCount = 4095;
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
for (let round = 0; round < 3; round++) {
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
    { timeout: 60_000 },
  );
  await page.getByRole("combobox", { name: "Animated object" }).selectOption("cube");
  await page.getByText("Copy animation to objects").click();
  const search = page.getByRole("searchbox", { name: "Find destination objects" });
  for (let prefix = 0; prefix * 100 <= crateCount; prefix++) {
    await search.fill(`Crate ${String(prefix).padStart(2, "0")}`);
    await page.getByRole("button", { name: "Select shown" }).click();
  }
  await page.getByText(`${crateCount} selected`).waitFor();
  await page.getByRole("button", { name: "Preview changes" }).click();
  const apply = page.getByRole("button", { name: `Apply to ${crateCount} objects` });
  await apply.waitFor({ timeout: 30_000 });
  const shown = await page.evaluate((last) => {
    const button = [...document.querySelectorAll("button")].find(
      (item) => item.textContent === `Apply to ${last} objects`,
    );
    const start = performance.now();
    button.click();
    return window.__benchUntil(
      () => document.querySelector(`[aria-label="Remove position track for crate-${last}"]`) !== null,
      start,
    );
  }, crateCount);
  applied.push(shown.frame);
  await close();
}
reportTimes(`bulk copy to ${crateCount} objects: Apply to the timeline shown`, applied, 300);

await world.close();
