// The project's preview as the motion editor's viewport: picking, handles, posing, shots and their
// cameras, the in-preview panel, and what the editor refuses to hear.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { screenshot, usePageAndAgent } from "../support/index.mjs";
import {
  cubeScene,
  dragInFrame,
  layerData,
  motionSession,
  objectPoint,
  pagePoint,
  previewFrame,
  setLength,
  until,
} from "./session.mjs";

const timeout = 150_000;

const servers = usePageAndAgent({ speed: 8 });
const { withAnimation, readProjectFile, takeOnDisk } = motionSession(servers);

const key = (frame, value) => ({ frame, value, interpolation: "linear" });
const take = (fields) => ({
  version: 1,
  fps: { numerator: 30, denominator: 1 },
  durationFrames: 150,
  tracks: [],
  ...fields,
});
const shot = (id, name, startFrame, endFrame) => ({
  id,
  name,
  startFrame,
  endFrame,
  position: [0, 1.5, 1],
  quaternion: [0, 0, 0, 1],
  fov: 45,
  near: 0.1,
  far: 100,
});

const objectSelect = (page) => page.getByRole("combobox", { name: "Animated object" });
const poseTool = (page, name) =>
  page.getByRole("group", { name: "Scene pose tools" }).getByRole("button", { name, exact: true });
const currentFrame = (page) => page.getByRole("spinbutton", { name: "Current frame" });
const workspace = (page) => page.getByRole("group", { name: "Animation workspace" });

async function seek(page, frame) {
  await currentFrame(page).fill(String(frame));
  await until(async () => assert.equal(await currentFrame(page).inputValue(), String(frame)));
}

describe("picking and posing in the preview", () => {
  it(
    "picks the cube, enables its animation in the source, and keys a Move handle's drag",
    { timeout },
    async () => {
      await withAnimation("Pick", async (page, id) => {
        await page.getByRole("button", { name: "Saved" }).waitFor();
        const frame = await previewFrame(page);
        const cube = await objectPoint(frame, "Cube");
        await page.mouse.click(...Object.values(await pagePoint(page, cube)));
        await page.getByRole("button", { name: "Enable animation" }).click();
        await until(async () =>
          assert.match(await readProjectFile(id, "App.jsx"), /<mesh motionId="[^"]+" name="Cube"/),
        );
        const identity = /motionId="([^"]+)"/.exec(await readProjectFile(id, "App.jsx"))[1];
        // The preview lists the new identity within a beat.
        await poseTool(page, "Move").click();
        assert.equal(await objectSelect(page).inputValue(), identity);
        let handle;
        await until(async () => {
          handle = await layerData(frame, "handle");
          assert.equal(handle?.mode, "translate");
        }, "the move handle");
        await screenshot(page, "motion-move-handle");
        await dragInFrame(page, handle, { x: 80, y: -40 });
        for (const label of ["Position", "Rotation", "Scale"]) {
          await page.getByRole("button", { name: `${label} keyframe 0`, exact: true }).waitFor();
        }
        // The editor's pose comes back: the cube stays where it was dropped.
        await until(async () => assert.ok((await objectPoint(frame, "Cube")).x > cube.x + 60));
        await screenshot(page, "motion-keyed-by-handle");
        await page.getByRole("button", { name: "Save take" }).click();
        await page.getByRole("button", { name: "Saved" }).waitFor();
        const saved = await takeOnDisk(id);
        const tracks = saved.tracks.filter((track) => track.target === identity);
        assert.deepEqual(tracks.map((track) => track.property).sort(), ["position", "quaternion", "scale"]);
        const position = tracks.find((track) => track.property === "position").keys[0];
        assert.equal(position.frame, 0);
        assert.ok(position.value[0] > -0.8 && position.value[1] > 1.2, "moved right and up");
        assert.deepEqual(tracks.find((track) => track.property === "scale").keys[0].value, [1, 1, 1]);
      });
    },
  );

  it(
    "Space plays and pauses, Loop wraps, Ctrl+S saves from the frame field, Ctrl+Z undoes outside fields",
    { timeout },
    async () => {
      await withAnimation(
        "Keys",
        async (page, id) => {
          await page.getByRole("button", { name: "Saved" }).waitFor();
          await page.getByLabel("Loop", { exact: true }).check();
          await workspace(page).focus();
          await page.keyboard.press("Space");
          await page.getByRole("button", { name: "Pause" }).waitFor();
          // With Loop on, the playhead comes back round to the start.
          let highest = 0;
          await until(async () => {
            const at = Number(await currentFrame(page).inputValue());
            highest = Math.max(highest, at);
            assert.ok(highest > 40 && at < highest, "wrapped");
          }, "the playhead wrapping round");
          await page.keyboard.press("Space");
          await page.getByRole("button", { name: "Play", exact: true }).waitFor();
          await setLength(page, 90);
          await currentFrame(page).focus();
          await page.keyboard.press("Control+s");
          await page.getByRole("button", { name: "Saved" }).waitFor();
          assert.equal((await takeOnDisk(id)).durationFrames, 90);
          await setLength(page, 120);
          await workspace(page).focus();
          await page.keyboard.press("Control+z");
          await until(async () =>
            assert.equal(await page.getByRole("spinbutton", { name: "Take length" }).inputValue(), "90"),
          );
          // Without Loop, playback stops at the last frame.
          await page.getByLabel("Loop", { exact: true }).uncheck();
          await seek(page, 80);
          await page.getByRole("button", { name: "Play", exact: true }).click();
          await until(async () => {
            assert.equal(await currentFrame(page).inputValue(), "89");
            assert.ok(await page.getByRole("button", { name: "Play", exact: true }).isVisible());
          }, "playback stopped at the last frame");
        },
        { take: take({ durationFrames: 60 }) },
      );
    },
  );

  it(
    "the in-preview panel seeks and keys the selected object at the editor's frame",
    { timeout },
    async () => {
      await withAnimation(
        "Panel",
        async (page) => {
          await page.getByRole("button", { name: "Saved" }).waitFor();
          const frame = await previewFrame(page);
          await until(async () => assert.ok((await objectSelect(page).textContent()).includes("Cube")));
          await objectSelect(page).selectOption("cube");
          await page.getByLabel("Edit in XR").check();
          const panel = frame.getByRole("group", { name: "Preview editing panel" });
          await panel.getByRole("button", { name: "Step forward" }).click();
          await until(async () => assert.equal(await currentFrame(page).inputValue(), "1"));
          await panel.getByText("Cube · frame 1 of 149").waitFor();
          await panel.getByRole("button", { name: "Add position key" }).click();
          await page.getByRole("button", { name: "Position keyframe 1", exact: true }).waitFor();
          await panel.getByText("unsaved").waitFor();
          await screenshot(page, "motion-preview-panel");
          await panel.getByRole("button", { name: "Save", exact: true }).click();
          await page.getByRole("button", { name: "Saved" }).waitFor();
        },
        { scene: cubeScene },
      );
    },
  );
});

describe("objects the editor cannot edit", () => {
  it(
    "refuses a shared identity and reports animated objects missing from the preview",
    { timeout },
    async () => {
      const scene = `export default function App() {
  return (
    <group name="Stage">
      <mesh motionId="twin" name="Left twin" position={[-0.5, 1.2, -1]} />
      <mesh motionId="twin" name="Right twin" position={[0.5, 1.2, -1]} />
    </group>
  );
}
`;
      const tracks = [
        { id: "track-1", target: "twin", property: "position", keys: [key(0, [0, 1, -1])] },
        { id: "track-2", target: "ghost", property: "position", keys: [key(0, [0, 0, 0])] },
      ];
      await withAnimation(
        "Shared",
        async (page) => {
          const frame = await previewFrame(page);
          await page
            .getByText("1 animated object(s) are missing from the preview. Their tracks are preserved.")
            .waitFor();
          const twin = await objectPoint(frame, "Left twin");
          await page.mouse.click(...Object.values(await pagePoint(page, twin)));
          await page.getByText("This identity is used by more than one object.").waitFor();
          for (const name of ["Move", "Rotate", "Scale"])
            assert.equal(await poseTool(page, name).isDisabled(), true);
          assert.equal(await layerData(frame, "handle"), null, "no handle on a shared identity");
          await screenshot(page, "motion-shared-identity");
        },
        { scene, take: take({ tracks }) },
      );
    },
  );
});

describe("shots and cameras", () => {
  it(
    "captures the viewport between shots, looks through the film camera, and moves the opening camera by its handle",
    { timeout },
    async () => {
      const shots = [shot("shot-a", "Shot 1", 0, 60), shot("shot-b", "Shot 2", 100, 150)];
      await withAnimation(
        "Shots",
        async (page, id) => {
          await page.getByRole("button", { name: "Saved" }).waitFor();
          const frame = await previewFrame(page);
          // Dolly the preview's own camera back a metre, then capture it between the two shots.
          const centre = await pagePoint(page, { x: 40, y: 40 });
          await page.mouse.move(centre.x, centre.y);
          await page.mouse.wheel(0, 500);
          await seek(page, 70);
          await page.getByRole("button", { name: "Capture view at frame 70" }).click();
          await page.getByRole("button", { name: "Shot 3 70–99" }).waitFor();

          await page.getByLabel("Preview film camera").check();
          await seek(page, 10);
          await until(async () =>
            assert.equal(await frame.locator("#motion-layer").getAttribute("data-shot"), "Shot 1"),
          );
          await screenshot(page, "motion-film-camera");
          await page.getByLabel("Preview film camera").uncheck();

          await page.getByRole("button", { name: "Shot 1 0–59" }).click();
          await page.getByRole("button", { name: "Edit opening camera" }).click();
          let handle;
          await until(async () => {
            handle = await layerData(frame, "camera-handle");
            assert.equal(handle?.endpoint, "start");
          }, "the camera handle");
          await dragInFrame(page, handle, { x: 100, y: 0 });
          await until(async () => assert.notDeepEqual(await layerData(frame, "camera-handle"), handle));
          await screenshot(page, "motion-camera-handle");
          await page.getByRole("button", { name: "Done positioning" }).click();
          await page.getByRole("button", { name: "Save take" }).click();
          await page.getByRole("button", { name: "Saved" }).waitFor();
          const saved = (await takeOnDisk(id)).shots;
          const captured = saved.find((item) => item.name === "Shot 3");
          assert.deepEqual([captured.startFrame, captured.endFrame], [70, 100]);
          assert.deepEqual(captured.position, [0, 1.2, 4]);
          const opening = saved.find((item) => item.id === "shot-a");
          assert.ok(Math.abs(opening.position[0] - 1) < 1e-9, "moved a metre to the right");
          assert.deepEqual(opening.position.slice(1), [1.5, 1]);
        },
        { take: take({ shots }) },
      );
    },
  );
});

describe("what the editor does not take from the preview", () => {
  it(
    "shows the preview's error; a page of another origin in the frame is not heard",
    { timeout },
    async () => {
      // The browser's set-up scripts cannot use storage in the other page; that is no fault of the page.
      const ignore = /Storage is disabled inside 'data:' URLs/;
      await withAnimation(
        "Refused",
        async (page) => {
          await page.getByRole("button", { name: "Saved" }).waitFor();
          const frame = await previewFrame(page);
          await until(async () => assert.ok((await objectSelect(page).textContent()).includes("Cube")));
          await frame.evaluate(() => window.localStorage.setItem("quillmoor-motion-preview", "error"));
          await page.getByText("The preview could not read the scene's animated objects.").waitFor();
          await frame.evaluate(() =>
            window.localStorage.setItem("quillmoor-motion-preview", "foreign-origin"),
          );
          await until(
            () => assert.ok(page.frames().some((item) => item.url().startsWith("data:"))),
            "the frame on a page of another origin",
          );
          // The other page claims a scene several times a second; the editor keeps the preview's list
          // after hearing several of its claims (its own listener runs before the one counting them).
          await page.evaluate(() => {
            window.__forgedClaims = 0;
            window.addEventListener("message", (event) => {
              if (event.data?.targets?.some?.((target) => target.id === "forged")) window.__forgedClaims += 1;
            });
          });
          await page.waitForFunction(() => window.__forgedClaims >= 3, null, { timeout: 60_000 });
          const listed = await objectSelect(page).textContent();
          assert.ok(listed.includes("Cube") && !listed.includes("Forged"), listed);
          await screenshot(page, "motion-foreign-origin");
        },
        { ignore },
      );
    },
  );
});
