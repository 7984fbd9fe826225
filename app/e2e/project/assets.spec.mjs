// The assets panel end to end on a fixture project: filters and search, previews of an image, sound
// and video, the facts of a skinned model, notes for files without a preview, a USD scene opened and
// closed, and an Add where one chosen file is refused after another was copied. On a project of 300
// pictures: only the rows in view are drawn and read, following the scroll, and a run's new file
// joins the list.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { Buffer } from "node:buffer";
import { after, before, describe, it } from "node:test";
import { promisify } from "node:util";
import { encodePng, pngHeaderOnly } from "../../../standins/index.mjs";
import { addFakeShell, launchBrowser, screenshot, usePageAndAgent } from "../support/index.mjs";
import { createProject } from "./projectRuns.mjs";

const timeout = 180_000;
const viewport = { width: 1440, height: 900 };
const servers = usePageAndAgent({ speed: 8 });
const run = promisify(execFile);
const { Document, NodeIO } = createRequire(new URL("../../../standins/package.json", import.meta.url))(
  "@gltf-transform/core",
);

/** A binary glTF with one skin of 24 joints. */
async function skinnedGlb() {
  const doc = new Document();
  doc.createBuffer();
  const joints = Array.from({ length: 24 }, (_, i) =>
    doc.createNode(`bone-${i}`).setTranslation([0, i * 0.1, 0]),
  );
  for (let i = 1; i < joints.length; i++) joints[i - 1].addChild(joints[i]);
  const skin = doc.createSkin("rig");
  for (const joint of joints) skin.addJoint(joint);
  doc.createScene().addChild(joints[0]).addChild(doc.createNode("body").setSkin(skin));
  return new NodeIO().writeBinary(doc);
}

let outside;
before(async () => {
  outside = await mkdtemp(join(tmpdir(), "assets-outside-"));
  await writeFile(
    join(outside, "badge.png"),
    encodePng(16, 16, () => [40, 160, 220]),
  );
  await writeFile(join(outside, "notes.exe"), "MZ");
});
after(() => rm(outside, { recursive: true, force: true }));

async function writeFixtures(root) {
  const big = Buffer.concat([pngHeaderOnly(4000, 4000), Buffer.alloc(20 * 1024 * 1024)]);
  const files = {
    "public/images/logo.png": encodePng(48, 32, (x) => [x * 5, 90, 200]),
    "public/images/huge-sky.png": big,
    "public/models/walker.glb": await skinnedGlb(),
    "public/models/room.usdz": Buffer.from("PK\u0003\u0004usdz"),
    "public/models/chair.fbx": Buffer.from("Kaydara FBX Binary"),
    "Assets/Prefabs/Door.prefab": "%YAML 1.1\n",
  };
  for (const [path, data] of Object.entries(files)) {
    await mkdir(dirname(join(root, path)), { recursive: true });
    await writeFile(join(root, path), data);
  }
  await mkdir(join(root, "public/sound"), { recursive: true });
  await mkdir(join(root, "public/video"), { recursive: true });
  const quiet = ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi"];
  await run("ffmpeg", [...quiet, "-i", "sine=d=1", join(root, "public/sound/chime.mp3")]);
  await run("ffmpeg", [
    ...quiet,
    "-i",
    "testsrc=d=1:s=64x48",
    "-pix_fmt",
    "yuv420p",
    join(root, "public/video/intro.mp4"),
  ]);
}

describe("the assets panel", () => {
  it("filters, searches, previews and adds", { timeout }, async () => {
    const { id } = await createProject(servers.agent, "Assets");
    await writeFixtures(join(servers.agent.projectsDir, id));
    const { assets } = await servers.agent.call(`/projects/${id}/assets`);
    const count = (kind) => assets.filter((asset) => asset.kind === kind).length;

    const browser = await launchBrowser({ viewport });
    await addFakeShell(browser.context, {
      sidecar: servers.agent.sidecar,
      openAnswers: [[join(outside, "badge.png"), join(outside, "notes.exe")]],
    });
    const page = await browser.context.newPage();
    const pageErrors = [];
    page.on("pageerror", (error) => pageErrors.push(error));
    const row = (name) => page.getByRole("button", { name, exact: false }).filter({ hasText: name });
    try {
      await page.goto(`${servers.server.origin}/projects/${id}`);
      await page.getByText("Starting the agent…").waitFor({ state: "detached" });
      await page.getByRole("tab", { name: "Assets" }).click();
      const filters = [
        [`All ${assets.length}`],
        [`Models ${count("model")}`],
        [`Images ${count("image")}`],
        [`Sound ${count("audio")}`],
        [`Video ${count("video")}`],
        [`Engine ${count("engine")}`],
      ];
      for (const [label] of filters) await page.getByRole("button", { name: label, exact: true }).waitFor();
      assert.deepEqual(
        [count("model") >= 3, count("image") >= 2, count("audio"), count("video"), count("engine")],
        [true, true, 1, 1, 1],
      );
      await row("Door.prefab").getByText("Unity prefab").waitFor();
      await row("huge-sky.png").getByText("20 MB", { exact: true }).waitFor();
      await screenshot(page, "assets-list");

      await page.getByRole("button", { name: `Sound ${count("audio")}`, exact: true }).click();
      assert.equal(await page.getByText("walker.glb").count(), 0);
      await page.getByRole("button", { name: `All ${assets.length}`, exact: true }).click();
      await page.getByLabel("Find an asset").fill("WALK");
      await page.getByText("logo.png").waitFor({ state: "detached" });
      await row("walker.glb").click();
      await page.getByText("1 skin · 24 joints").waitFor();
      await page.getByRole("button", { name: "Export as USD" }).waitFor();
      await screenshot(page, "assets-model-facts");
      await page.getByLabel("Find an asset").fill("zzz");
      await page.getByText("No assets match this search or filter.").waitFor();
      await page.getByRole("button", { name: "Clear filters" }).click();

      const previews = [
        ["logo.png", "img[alt='public/images/logo.png'][src^='blob:']"],
        ["chime.mp3", "audio[src^='blob:']"],
        ["intro.mp4", "video[src^='blob:']"],
      ];
      for (const [name, selector] of previews) {
        await row(name).click();
        await page.locator(selector).waitFor();
      }
      await screenshot(page, "assets-video");
      const notes = [
        ["chair.fbx", "No preview for .fbx files here."],
        ["Door.prefab", "Unity prefab: open the project in its editor to see it."],
      ];
      for (const [name, note] of notes) {
        await row(name).click();
        await page.getByText(note).waitFor();
      }

      await row("room.usdz").click();
      await page.getByRole("button", { name: "Open scene" }).click();
      const scene = page.getByRole("dialog", { name: "room.usdz" });
      // The workspace's code and module load with the dialog: half a minute was short on a busy machine.
      await scene.getByText("USD scene · public/models/room.usdz").waitFor({ timeout: 120_000 });
      await screenshot(page, "assets-usd-scene");
      await scene.getByRole("button", { name: "Close", exact: true }).click();
      await scene.waitFor({ state: "detached" });
      await page.getByRole("button", { name: "Close asset preview" }).click();

      await page.getByRole("button", { name: "Add", exact: true }).click();
      await page
        .getByText(/notes\.exe/)
        .first()
        .waitFor();
      await row("badge.png").waitFor();
      await screenshot(page, "assets-add-refused");
    } catch (error) {
      await screenshot(page, "assets-failed");
      throw error;
    } finally {
      await browser.close();
    }
    assert.deepEqual(pageErrors.map(String), []);
  });

  it(
    "draws and reads 300 pictures as they scroll into view, and lists a run's new file",
    { timeout },
    async () => {
      const { id } = await createProject(servers.agent, "Gallery");
      const root = join(servers.agent.projectsDir, id);
      const gallery = "public/images/gallery";
      await mkdir(join(root, gallery), { recursive: true });
      const shot = (index) => `${gallery}/shot-${String(index).padStart(3, "0")}.png`;
      for (let index = 0; index < 300; index++) {
        await writeFile(
          join(root, shot(index)),
          encodePng(8, 8, () => [index % 256, 80, 160]),
        );
      }

      const browser = await launchBrowser({ viewport });
      await addFakeShell(browser.context, { sidecar: servers.agent.sidecar });
      const page = await browser.context.newPage();
      const pageErrors = [];
      page.on("pageerror", (error) => pageErrors.push(error));
      const reads = new Set();
      page.on("request", (request) => {
        const url = new URL(request.url());
        if (url.pathname === `/projects/${id}/raw`) reads.add(url.searchParams.get("path"));
      });
      const drawnShots = () => page.locator(`button[aria-pressed][title^="${gallery}/"]`).count();
      const thumbnail = (index) => page.locator(`button[title="${shot(index)}"] img[src^="blob:"]`);
      try {
        await page.goto(`${servers.server.origin}/projects/${id}`);
        await page.getByText("Starting the agent…").waitFor({ state: "detached" });
        await page.getByRole("tab", { name: "Assets" }).click();
        await thumbnail(0).waitFor();
        const first = await drawnShots();
        assert.ok(first > 0 && first < 150, `${first} of 300 rows drawn at the top`);
        assert.ok(!reads.has(shot(299)), "the last picture is not read before it is near the view");
        assert.ok(reads.size < 150, `${reads.size} pictures read at the top`);

        // A screen at a time down the box the list scrolls in, until the box is at its end.
        for (let step = 0; step < 200; step++) {
          const atEnd = await page.evaluate((prefix) => {
            let box = document.querySelector(`button[title^="${prefix}"]`).parentElement;
            while (!/auto|scroll/.test(window.getComputedStyle(box).overflowY)) box = box.parentElement;
            box.scrollTop += box.clientHeight;
            return box.scrollTop + box.clientHeight >= box.scrollHeight - 1;
          }, gallery);
          await page.evaluate(
            () =>
              new Promise((resolve) =>
                window.requestAnimationFrame(() => window.requestAnimationFrame(resolve)),
              ),
          );
          if (atEnd) break;
        }
        await thumbnail(299).waitFor();
        assert.ok((await drawnShots()) < 150, "scrolled to the end, the rows above are let go");
        assert.equal(await thumbnail(0).count(), 0);
        await screenshot(page, "assets-gallery-end");

        // A run writes a world with its collider: the list shows the new model without a reload.
        await page.getByLabel("Find an asset").fill("collider");
        await page.getByText("No assets match this search or filter.").waitFor();
        const composer = page.getByPlaceholder("What should we build?");
        await composer.fill("[world] quiet harbour at dawn");
        await composer.press("Enter");
        await page.locator('button[aria-pressed][title^="public/worlds/"][title$="/collider.glb"]').waitFor();
        await screenshot(page, "assets-run-file");
      } catch (error) {
        await screenshot(page, "assets-gallery-failed");
        throw error;
      } finally {
        await browser.close();
      }
      assert.deepEqual(pageErrors.map(String), []);
    },
  );
});
