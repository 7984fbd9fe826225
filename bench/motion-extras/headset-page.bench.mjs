// A headset key shown on the desktop (target within 250 ms): the built page with the stand-in agent,
// the project's preview and the stand-in headset page as a second page. Each round seeks the desktop
// to a new frame, waits for the headset to show it, keys the cube's position there, and times the
// click on the headset to the key's diamond in the desktop's timeline (one clock for both pages).
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { cubeScene } from "../../app/e2e/motion/session.mjs";
import { reportTimes, saveTake, startMotionWorld } from "../motion-editor/world.mjs";

const rounds = 12;

const world = await startMotionWorld();
const { agent } = world;
const projectId = await world.createProject("Headset bench");
await writeFile(join(agent.projectsDir, projectId, "App.jsx"), cubeScene);
await saveTake(agent, projectId, {
  version: 1,
  fps: { numerator: 30, denominator: 1 },
  durationFrames: 300,
  tracks: [],
});

const { page, browser, close } = await world.openAnimation(projectId);
const select = page.getByRole("combobox", { name: "Animated object" });
await page.waitForFunction(
  () => document.querySelector('select[aria-label="Animated object"]')?.textContent.includes("Cube"),
  null,
  { timeout: 30_000 },
);
await select.selectOption("cube");
await page.getByText("Edit in XR").click();
await page.getByRole("button", { name: "Connect headset" }).click();
const url = await page.getByRole("link", { name: "Open headset editing link" }).getAttribute("href");
const headset = await browser.context.newPage();
await headset.goto(url);

const shown = [];
const frameField = page.getByRole("spinbutton", { name: "Current frame" });
for (let round = 0; round < rounds; round++) {
  const frame = 20 + round * 10;
  await frameField.fill(String(frame));
  await frameField.press("Enter");
  await headset.waitForFunction((at) => document.querySelector("#frame")?.textContent === String(at), frame);
  await headset.getByLabel("Position X").fill(String(round + 1));
  const onDesktop = page.evaluate(
    (at) =>
      new Promise((resolve) => {
        const found = () =>
          [...document.querySelectorAll("button[aria-label]")].some((button) =>
            button.getAttribute("aria-label").endsWith(`Position keyframe ${at}`),
          );
        const observer = new MutationObserver(() => {
          if (!found()) return;
          observer.disconnect();
          resolve(performance.timeOrigin + performance.now());
        });
        observer.observe(document, { subtree: true, childList: true, attributes: true });
      }),
    frame,
  );
  const clicked = await headset.evaluate(() => {
    const button = [...document.querySelectorAll("button")].find(
      (item) => item.textContent === "Key position",
    );
    const at = performance.timeOrigin + performance.now();
    button.click();
    return at;
  });
  shown.push((await onDesktop) - clicked);
}
reportTimes("a headset key shown on the desktop", shown, 250);

await close();
await world.close();
