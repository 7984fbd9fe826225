// Films end to end: sound clips placed at the playhead, films encoded in the browser and saved by the
// stand-in agent (read back with ffprobe), the editable timeline files, Cancel, and the limits. The
// built page runs with the fake shell, the stand-in agent and its preview, which draws film frames.
import assert from "node:assert/strict";
import { mkdir, mkdtemp, readdir, readFile, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  addFakeShell,
  eventually,
  launchBrowser,
  previewPoint,
  screenshot,
  usePageAndAgent,
} from "../support/index.mjs";
import { bounceTake, TAKE } from "../motion-extras/fixtures.mjs";
import { filmFrame, probe, sideData, TONE, toneClip, toneWav } from "./media.mjs";
import { readComposed } from "./usd.mjs";

const timeout = 240_000;
const viewport = { width: 1440, height: 1100 };
// Kept in the preview frame's storage: how the preview answers film frame requests.
const RENDER_MODE = "quillmoor-motion-render";

/** How the preview answers film frame requests from now on (see the preview's motion-render). */
const renderMode = (preview, mode) =>
  preview.evaluate(([key, value]) => globalThis.localStorage.setItem(key, value), [RENDER_MODE, mode]);

const servers = usePageAndAgent({ speed: 8 });

const wideShot = {
  id: "wide",
  name: "wide",
  startFrame: 0,
  endFrame: 149,
  position: [0, 1, 5],
  quaternion: [0, 0, 0, 1],
  fov: 50,
  near: 0.1,
  far: 100,
};

const projectDir = (id) => join(servers.agent.projectsDir, id);

/** An orange cube that the take animates, and a green ball that stays. */
const CUBE_ORANGE = [249, 115, 22];
const cubeAndBall = `export default function App() {
  return (
    <group name="Stage">
      <mesh motionId="cube" name="Cube" position={[0, 1.2, -1]}>
        <boxGeometry args={[0.3, 0.3, 0.3]} />
        <meshStandardMaterial color="#f97316" />
      </mesh>
      <mesh name="Ball" position={[0.8, 1.2, -1]}>
        <sphereGeometry args={[0.15, 32, 16]} />
        <meshStandardMaterial color="#22c55e" />
      </mesh>
    </group>
  );
}
`;

async function projectWithTake(name, take, scene) {
  const { id } = await servers.agent.call("/projects", {
    method: "POST",
    body: JSON.stringify({ name, template: "react-xr-developer" }),
  });
  await mkdir(join(projectDir(id), "public/sound"), { recursive: true });
  if (scene !== undefined) await writeFile(join(projectDir(id), "App.jsx"), scene);
  await writeFile(join(projectDir(id), TONE), toneWav(2));
  await servers.agent.call(`/projects/${id}/authoring/operations`, {
    method: "POST",
    body: JSON.stringify({
      version: 1,
      actor: "setup",
      requestId: `setup-${id}`,
      path: TAKE,
      document: take,
    }),
  });
  return id;
}

/** The animation workspace of a new project holding `take`, with its preview open. */
async function withFilmEditor(name, { take = bounceTake, shell = {}, scene }, body) {
  const id = await projectWithTake(name, take, scene);
  const browser = await launchBrowser({ viewport });
  await addFakeShell(browser.context, { sidecar: servers.agent.sidecar, ...shell });
  const page = await browser.context.newPage();
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error));
  try {
    await page.goto(`${servers.server.origin}/projects/${id}`);
    await page.getByText("Starting the agent…").waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Animate", exact: true }).click();
    await page.getByRole("group", { name: "Animation workspace" }).waitFor();
    await page.getByRole("button", { name: "Saved" }).waitFor();
    const element = page.locator('iframe[title="preview"]');
    const previewButton = page.getByRole("group", { name: "View" }).getByRole("button", { name: " Preview" });
    if (!(await element.isVisible()) && (await previewButton.count()) > 0) await previewButton.click();
    await element.waitFor();
    const preview = await (await element.elementHandle()).contentFrame();
    await preview.waitForLoadState("load");
    await body({ page, id, preview });
  } catch (error) {
    await screenshot(page, `films-failure-${name}`);
    throw error;
  } finally {
    await browser.close();
  }
  assert.deepEqual(pageErrors.map(String), []);
}

async function typeNumber(page, label, value) {
  const field = page.getByRole("spinbutton", { name: label, exact: true });
  await field.fill(String(value));
  await field.press("Enter");
}

const setRange = async (page, start, end) => {
  await typeNumber(page, "Playback end frame", end);
  await typeNumber(page, "Playback start frame", start);
};

const chooseFormat = (page, label) =>
  page.getByRole("combobox", { name: "Film delivery format" }).selectOption({ label });

/** Presses Export video and waits until the film is saved (its download link) or refused. */
async function exportFilm(page) {
  const panel = page.getByRole("region", { name: "Film export" });
  await panel.getByRole("button", { name: "Export video" }).click();
  const done = panel.getByRole("link", { name: /^Download video/ }).or(panel.getByRole("alert"));
  await done.first().waitFor({ timeout: 120_000 });
  return panel;
}

/** Every saved film file (video) under the project's films folder, with its change time. */
async function savedFilms(id) {
  const root = join(projectDir(id), "public/films");
  const folders = await readdir(root).catch(() => []);
  const films = {};
  for (const folder of folders)
    for (const file of await readdir(join(root, folder)))
      if (/\.(mp4|webm)$/.test(file))
        films[join(root, folder, file)] = (await stat(join(root, folder, file))).mtimeMs;
  return films;
}

/** The one film written since `before` (a `savedFilms` answer): a new file or a new revision. */
async function newestFilm(id, before) {
  const now = await savedFilms(id);
  const written = Object.keys(now).filter((path) => now[path] !== before[path]);
  assert.equal(written.length, 1, `films written: ${JSON.stringify(written)}`);
  return written[0];
}

/** Exports a film and returns the path of the video the agent saved. */
async function exportSaved(page, id) {
  const before = await savedFilms(id);
  const panel = await exportFilm(page);
  // Without the link the export ended in an alert: its text says why.
  await panel
    .getByRole("link", { name: /^Download video/ })
    .waitFor({ timeout: 1000 })
    .catch(async () =>
      assert.fail(`the export failed: ${await panel.getByRole("alert").first().innerText()}`),
    );
  return newestFilm(id, before);
}

/* global Image -- in the preview */
/**
 * A frame of a film beside the preview showing the same take frame: the film's colours at the
 * given pixels, and the share of pixels that differ between the two (a pixel differs when its
 * red, green and blue differ by more than 48 together), both cut to the view they share (the
 * same camera and height; the narrower width) and scaled to 96 × 96.
 */
function filmBesidePreview(preview, png, pixels) {
  return preview.evaluate(
    async ({ png, pixels }) => {
      const film = new Image();
      film.src = `data:image/png;base64,${png}`;
      await film.decode();
      const view = document.getElementById("motion-view");
      const aspect = Math.min(film.width / film.height, view.width / view.height);
      const small = (source, width, height) => {
        const canvas = document.createElement("canvas");
        canvas.width = canvas.height = 96;
        const context = canvas.getContext("2d");
        const cut = height * aspect;
        context.drawImage(source, (width - cut) / 2, 0, cut, height, 0, 0, 96, 96);
        return context.getImageData(0, 0, 96, 96).data;
      };
      const a = small(film, film.width, film.height);
      const b = small(view, view.width, view.height);
      let differing = 0;
      for (let i = 0; i < a.length; i += 4)
        if (Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) > 48)
          differing += 1;
      const whole = document.createElement("canvas");
      whole.width = film.width;
      whole.height = film.height;
      const context = whole.getContext("2d");
      context.drawImage(film, 0, 0);
      const colours = pixels.map(({ x, y }) => [
        ...context.getImageData(Math.round(x), Math.round(y), 1, 1).data.slice(0, 3),
      ]);
      return { colours, ratio: differing / (96 * 96) };
    },
    { png: png.toString("base64"), pixels },
  );
}

/** Whether two colours are within `tolerance` of each other in each of red, green and blue. */
const near = (colour, expected, tolerance) =>
  colour.every((value, i) => Math.abs(value - expected[i]) <= tolerance);

describe("sound clips", () => {
  it(
    "an imported file is added at the playhead with its waveform; the volume is saved with the take",
    { timeout },
    async () => {
      const picked = join(await mkdtemp(join(tmpdir(), "films-")), "voice.wav");
      await writeFile(picked, toneWav(1));
      await withFilmEditor("Sound", { shell: { openAnswers: [picked] } }, async ({ page, id }) => {
        await page.getByRole("button", { name: "Import audio" }).click();
        const file = page.getByRole("combobox", { name: "Project audio file" });
        await eventually(
          async () => (await file.inputValue()) === "public/sound/voice.wav",
          "the imported file chosen",
        );
        assert.deepEqual(
          await readFile(join(projectDir(id), "public/sound/voice.wav")),
          await readFile(picked),
        );

        await typeNumber(page, "Current frame", 30);
        await eventually(
          async () => (await file.locator("option").allTextContents()).includes(TONE),
          "the tone listed",
        );
        await file.selectOption(TONE);
        await page.getByRole("button", { name: "Add at playhead" }).click();
        // The whole two seconds from frame 30, to a frame: decoding may resample a sample short.
        await page.getByRole("img", { name: /^Audio position, frames 30 to 8[89]$/ }).waitFor();
        const waveform = page.getByRole("img", { name: "Waveform of tone.wav" });
        await waveform.waitFor();
        assert.match(await waveform.locator("path").getAttribute("d"), /\d/);
        await page.getByText("2.00 s source").waitFor();

        await typeNumber(page, "tone.wav Volume", 0.5);
        await page.getByRole("button", { name: "Save take" }).click();
        await page.getByRole("button", { name: "Saved" }).waitFor();
        const saved = JSON.parse(await readFile(join(projectDir(id), TAKE), "utf8"));
        assert.equal(saved.audio.length, 1);
        assert.ok([59, 60].includes(saved.audio[0].durationFrames), JSON.stringify(saved.audio[0]));
        assert.deepEqual(
          { ...saved.audio[0], id: undefined },
          {
            ...toneClip,
            id: undefined,
            startFrame: 30,
            gain: 0.5,
            durationFrames: saved.audio[0].durationFrames,
          },
        );
        await screenshot(page, "films-sound");
      });
    },
  );
});

describe("film export", () => {
  it(
    "a WebM with sound, an MP4 without; an MP4 with sound is refused here for want of AAC",
    { timeout },
    async () => {
      const take = { ...bounceTake, audio: [toneClip] };
      await withFilmEditor("Film", { take, scene: cubeAndBall }, async ({ page, id, preview }) => {
        await setRange(page, 0, 29);
        await chooseFormat(page, "2D video · MP4");
        const panel = await exportFilm(page);
        await panel
          .getByRole("alert")
          .getByText(
            "This browser cannot encode AAC audio. Use the desktop app or choose a supported format.",
          )
          .waitFor();
        assert.deepEqual(await savedFilms(id), {});

        await chooseFormat(page, "2D video · WebM");
        const film = await probe(await exportSaved(page, id));
        assert.match(film.format.format_name, /webm/);
        assert.match(film.video.codec_name, /^vp[89]$/);
        assert.deepEqual([film.video.width, film.video.height], [1280, 720]);
        assert.equal(Number(film.video.nb_read_frames), 30);
        assert.equal(film.audio?.codec_name, "opus");
        assert.ok(Math.abs(Number(film.format.duration) - 1) < 0.1, `duration ${film.format.duration}`);

        await page.getByRole("button", { name: "Remove tone.wav" }).click();
        await chooseFormat(page, "2D video · MP4");
        const plainPath = await exportSaved(page, id);
        const plain = await probe(plainPath);
        assert.equal(plain.video.codec_name, "h264");
        assert.equal(plain.audio, undefined);
        assert.equal(Number(plain.video.nb_read_frames), 30);
        assert.deepEqual(sideData(plain.video), []);

        // The film shows the scene: at frame 23 the cube has risen to 0, 1, 0 at twice its size, and
        // the film's frame 23 is what the preview shows at frame 23.
        await typeNumber(page, "Current frame", 23);
        const layer = preview.locator("#motion-layer");
        await eventually(async () => {
          const size = await preview.evaluate(() => {
            const view = document.getElementById("motion-view");
            return { width: view.width, height: view.height };
          });
          const expected = previewPoint(size, [0, 1, 0]);
          const cube = JSON.parse((await layer.getAttribute("data-boxes")) || "[]").find(
            (box) => box.name === "Cube",
          );
          return cube !== undefined && Math.hypot(cube.x - expected.x, cube.y - expected.y) <= 1;
        }, "the preview at frame 23");
        const frame = await filmFrame(plainPath, 23);
        const size = { width: 1280, height: 720 };
        const { colours, ratio } = await filmBesidePreview(preview, frame, [
          previewPoint(size, [0, 1, 0.3]),
          previewPoint(size, [0, 0.05, 0.15]),
          { x: 8, y: 8 },
        ]);
        const [cube, below, sky] = colours;
        assert.ok(near(cube, CUBE_ORANGE, 60), `the cube's face in the film: ${cube}`);
        assert.ok(!near(below, CUBE_ORANGE, 60), `where the cube stood at frame 0: ${below}`);
        assert.ok(near(sky, [16, 24, 32], 12), `the background: ${sky}`);
        assert.ok(ratio <= 0.02, `${(ratio * 100).toFixed(1)}% of the pixels differ from the preview's`);
        await screenshot(page, "films-exported");
      });
    },
  );

  it("stereo and 360 films carry their layout for players; old tools are refused", { timeout }, async () => {
    await withFilmEditor("Immersive", {}, async ({ page, id, preview }) => {
      await setRange(page, 0, 4);
      await chooseFormat(page, "Stereo 3D · side-by-side MP4");
      const stereo = await probe(await exportSaved(page, id));
      assert.deepEqual([stereo.video.width, stereo.video.height], [2560, 720]);
      assert.deepEqual(sideData(stereo.video), [{ side_data_type: "Stereo 3D", type: "side by side" }]);

      await chooseFormat(page, "360° video · YouTube / headsets");
      const sphere = await probe(await exportSaved(page, id));
      assert.deepEqual([sphere.video.width, sphere.video.height], [2048, 1024]);
      assert.deepEqual(sideData(sphere.video), [
        { side_data_type: "Stereo 3D", type: "2D" },
        { side_data_type: "Spherical Mapping", projection: "equirectangular" },
      ]);

      const before = await savedFilms(id);
      await renderMode(preview, "old-tools");
      const panel = await exportFilm(page);
      await panel
        .getByRole("alert")
        .getByText(
          "Update the project preview tools and reload the preview before exporting immersive video.",
        )
        .waitFor();
      assert.deepEqual(await savedFilms(id), before);
    });
  });

  it("Cancel stops an export silently; frames over the limits are refused", { timeout }, async () => {
    await withFilmEditor("Cancel", {}, async ({ page, id, preview }) => {
      const panel = page.getByRole("region", { name: "Film export" });
      await setRange(page, 0, 29);
      await renderMode(preview, "silence");
      await panel.getByRole("button", { name: "Export video" }).click();
      await panel.getByRole("button", { name: "Cancel export" }).click();
      await panel.getByRole("button", { name: "Export video" }).waitFor();
      assert.equal(await panel.getByRole("alert").count(), 0);
      assert.deepEqual(await savedFilms(id), {});

      for (const [mode, text] of [
        ["huge", "The preview returned an invalid frame."],
        ["jpeg", "The preview returned an invalid frame."],
        ["error", "The preview could not render this frame."],
      ]) {
        await renderMode(preview, mode);
        await exportFilm(page);
        await panel.getByRole("alert").getByText(text).waitFor();
      }
      assert.deepEqual(await savedFilms(id), {});
    });
  });

  it("a range over two minutes is refused before anything renders", { timeout }, async () => {
    await withFilmEditor(
      "Two minutes",
      { take: { ...bounceTake, durationFrames: 3700 } },
      async ({ page, id }) => {
        await setRange(page, 0, 3600);
        const panel = await exportFilm(page);
        await panel
          .getByRole("alert")
          .getByText("Export up to two minutes at a time. Shorten the In/Out range.")
          .waitFor();
        assert.deepEqual(await savedFilms(id), {});
      },
    );
  });
});

describe("editable timeline", () => {
  it("writes the take as .usda with its layers and as .otio, each downloadable", { timeout }, async () => {
    const take = { ...bounceTake, audio: [toneClip], shots: [wideShot] };
    await withFilmEditor("Timeline", { take }, async ({ page, id }) => {
      const panel = page.getByRole("region", { name: "Editable timeline" });
      await panel.getByRole("combobox", { name: "USD export structure" }).selectOption("layers");
      await panel.getByRole("button", { name: "Export timeline" }).click();
      const saved = panel.getByText(/^Saved .+\.usda · [\d.]+ KB$/);
      await saved.waitFor();
      const entry = /^Saved (.+\.usda) ·/.exec(await saved.textContent())[1];
      const files = await panel.getByRole("listitem").locator("span").allTextContents();
      assert.equal(files.length, 3, JSON.stringify(files));
      assert.ok(files.includes(entry));
      for (const path of files)
        assert.match(await readFile(join(projectDir(id), path), "utf8"), /^#usda 1\.0/);
      const sublayers = files.filter((path) => path !== entry);
      const composed = await readComposed(projectDir(id), entry, "/Take/cube", "xformOp:translate");
      assert.equal(composed.layers[0].path, entry);
      assert.deepEqual(
        composed.layers[0].sublayers.toSorted(),
        sublayers.map((path) => `./${path.split("/").at(-1)}`).toSorted(),
      );
      assert.deepEqual(composed.layers.map(({ path }) => path).toSorted(), files.toSorted());
      assert.deepEqual(composed.prims, [
        { path: "/Take", type: "Xform" },
        { path: "/Take/Shot_wide", type: "Camera" },
        { path: "/Take/cube", type: "Xform" },
      ]);
      assert.deepEqual(composed.samples, [
        { time: 0, value: [0, 0, 0] },
        { time: 23, value: [0, 1, 0] },
      ]);

      const download = page.waitForEvent("download");
      await panel
        .getByRole("listitem")
        .filter({ hasText: entry })
        .getByRole("button", { name: "Download" })
        .click();
      assert.equal((await download).suggestedFilename(), entry.split("/").at(-1));

      await panel.getByRole("combobox", { name: "Timeline export format" }).selectOption("otio");
      await panel.getByRole("button", { name: "Export timeline" }).click();
      const otioSaved = panel.getByText(/^Saved .+\.otio · /);
      await otioSaved.waitFor();
      const otioPath = /^Saved (.+\.otio) ·/.exec(await otioSaved.textContent())[1];
      const timeline = JSON.parse(await readFile(join(projectDir(id), otioPath), "utf8"));
      assert.match(timeline.OTIO_SCHEMA, /^Timeline\./);
      assert.ok(
        JSON.stringify(timeline).includes(TONE.split("/").at(-1)),
        "the sound clip is in the timeline",
      );
      await screenshot(page, "films-timeline");
    });
  });
});
