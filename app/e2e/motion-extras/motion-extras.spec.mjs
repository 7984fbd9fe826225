// Bulk copy, speech performance and headset editing end to end: the built page with the fake shell,
// the stand-in agent and its headset page, and a preview that reports a small scene.
import assert from "node:assert/strict";
import { Buffer } from "node:buffer";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, it } from "node:test";
import { addFakeShell, decodeQr, launchBrowser, screenshot, usePageAndAgent } from "../support/index.mjs";
import { until } from "../motion/session.mjs";
import { bounceTake, helloCues, TAKE } from "./fixtures.mjs";
import { reportScene, sceneObjects } from "./scene.mjs";

const timeout = 180_000;
const viewport = { width: 1440, height: 1100 };

const servers = usePageAndAgent({ speed: 8 });

async function projectWithTake(name) {
  const { id } = await servers.agent.call("/projects", {
    method: "POST",
    body: JSON.stringify({ name, template: "react-xr-developer" }),
  });
  await servers.agent.call(`/projects/${id}/authoring/operations`, {
    method: "POST",
    body: JSON.stringify({
      version: 1,
      actor: "setup",
      requestId: `setup-${id}`,
      path: TAKE,
      document: bounceTake,
    }),
  });
  return id;
}

const takeOnDisk = async (id) =>
  JSON.parse(await readFile(join(servers.agent.projectsDir, id, TAKE), "utf8"));

async function withEditor(name, body) {
  const id = await projectWithTake(name);
  const browser = await launchBrowser({ viewport });
  await addFakeShell(browser.context, { sidecar: servers.agent.sidecar });
  await browser.context.addInitScript(reportScene, sceneObjects);
  const page = await browser.context.newPage();
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error));
  try {
    await page.goto(`${servers.server.origin}/projects/${id}`);
    await page.getByText("Starting the agent…").waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Animate", exact: true }).click();
    await page.getByRole("group", { name: "Animation workspace" }).waitFor();
    await page.getByRole("button", { name: "Saved" }).waitFor();
    await body(page, id, browser.context);
  } catch (error) {
    await screenshot(page, `motion-extras-failure-${name}`);
    throw error;
  } finally {
    await browser.close();
  }
  assert.deepEqual(pageErrors.map(String), []);
}

async function choose(page, object) {
  const select = page.getByRole("combobox", { name: "Animated object" });
  await until(async () => assert.ok((await select.textContent()).includes(object)));
  await select.selectOption({ label: object });
}

const trackButton = (page, property, target) =>
  page.getByRole("button", { name: `Remove ${property} track for ${target}` });

async function previewAndApply(page) {
  await page.getByRole("button", { name: "Preview changes" }).click();
  await page
    .getByText(
      "12 keys across 6 channels will be copied to 3 objects; 0 existing channels will be replaced. Frames 10–43.",
      { exact: false },
    )
    .waitFor();
  await page.getByRole("button", { name: "Apply to 3 objects" }).click();
}

describe("bulk copy", () => {
  it("copies the cube's animation to three crates, staggered; Undo and Save", { timeout }, async () => {
    await withEditor("Bulk", async (page, id) => {
      await choose(page, "Cube");
      await page.getByText("Copy animation to objects").click();
      await page.getByText("Source: Cube · 2 channels").waitFor();
      for (const crate of ["Crate A", "Crate B", "Crate C"])
        await page.getByRole("checkbox", { name: crate }).check();
      await page.getByText("3 selected").waitFor();
      await page.getByRole("spinbutton", { name: "Start offset (frames)" }).fill("10");
      await page.getByRole("spinbutton", { name: "Stagger per object (frames)" }).fill("5");
      await previewAndApply(page);
      await trackButton(page, "scale", "crate-c").waitFor();
      await screenshot(page, "motion-extras-bulk-applied");
      await page.getByRole("button", { name: "Undo", exact: true }).click();
      await trackButton(page, "scale", "crate-c").waitFor({ state: "detached" });
      // The undone take is another document: the preview must be made again.
      await previewAndApply(page);
      await page.getByRole("button", { name: "Save take" }).click();
      await page.getByRole("button", { name: "Saved" }).waitFor();
      const saved = await takeOnDisk(id);
      assert.deepEqual(
        saved.tracks.map((track) => [track.id, track.target, track.property, track.keys[0].frame]),
        [
          ["track-1", "cube", "position", 0],
          ["track-2", "cube", "scale", 0],
          ["track-3", "crate-a", "position", 10],
          ["track-4", "crate-a", "scale", 10],
          ["track-5", "crate-b", "position", 15],
          ["track-6", "crate-b", "scale", 15],
          ["track-7", "crate-c", "position", 20],
          ["track-8", "crate-c", "scale", 20],
        ],
      );
    });
  });
});

describe("speech performance", () => {
  it("maps a cue file to the character's viseme controls and adds morph tracks", { timeout }, async () => {
    await withEditor("Speech", async (page) => {
      await choose(page, "Ada");
      await page.getByText("Speech performance").click();
      await page.getByLabel("Mouth-cue file").setInputFiles({
        name: "hello.json",
        mimeType: "application/json",
        buffer: Buffer.from(JSON.stringify(helloCues)),
      });
      await page.getByText("4 cues · 0.90 seconds · 3 spoken shapes").waitFor();
      for (const shape of ["A", "B", "D"]) {
        assert.equal(
          await page.getByRole("combobox", { name: `${shape} mouth control` }).inputValue(),
          `viseme_${shape}`,
        );
      }
      await page.getByRole("button", { name: "Check speech keys" }).click();
      await page.getByText(/^3 channels · \d+ keys\. Undo restores this edit\.$/).waitFor();
      await screenshot(page, "motion-extras-speech-checked");
      await page.getByRole("button", { name: "Add speech keys" }).click();
      for (const shape of ["A", "B", "D"]) await trackButton(page, `morph:viseme_${shape}`, "ada").waitFor();
      await page.getByRole("button", { name: "Save take" }).waitFor();
    });
  });
});

async function seekDesktop(page, frame) {
  const field = page.getByRole("spinbutton", { name: "Current frame" });
  await field.fill(String(frame));
  await field.press("Enter");
}

const headsetFrame = (headset) => headset.locator("#frame");

describe("headset editing", () => {
  it(
    "connects, shows the link as a QR code, and takes the headset's commands in order",
    { timeout },
    async () => {
      await withEditor("Headset", async (page, id, context) => {
        await choose(page, "Cube");
        await page.getByText("Edit in XR").click();
        await page.getByRole("button", { name: "Connect headset" }).click();
        const link = page.getByRole("link", { name: "Open headset editing link" });
        const url = await link.getAttribute("href");
        assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/headset\/[0-9a-f]{32}$/);
        assert.equal(
          await decodeQr(page.getByRole("img", { name: "QR code for this take's headset editing session" })),
          url,
        );
        await page.getByText(/^Editing link active until \d\d:\d\d/).waitFor();
        await screenshot(page, "motion-extras-headset-connected");

        const headset = await context.newPage();
        await headset.goto(url);
        await seekDesktop(page, 12);
        await until(async () => assert.equal(await headsetFrame(headset).textContent(), "12"));
        assert.equal(await headset.locator("#name").textContent(), "Cube");

        await headset.getByLabel("Seek to frame").fill("40");
        await headset.getByRole("button", { name: "Seek" }).click();
        await until(async () => assert.equal(await headsetFrame(headset).textContent(), "40"));
        assert.equal(await page.getByRole("spinbutton", { name: "Current frame" }).inputValue(), "40");
        await headset.getByLabel("Position X").fill("3");
        await headset.getByRole("button", { name: "Key position" }).click();
        await headset.getByRole("button", { name: "Save" }).click();
        await until(async () => {
          const cube = (await takeOnDisk(id)).tracks.find(
            (t) => t.target === "cube" && t.property === "position",
          );
          assert.deepEqual(
            cube.keys.find((key) => key.frame === 40),
            { frame: 40, value: [3, 1, 0], interpolation: "linear" },
          );
        });
        await page.getByRole("button", { name: "Saved" }).waitFor();
        await screenshot(headset, "motion-extras-headset-page");

        // The headset stops hearing the desktop, which moves on: its undo is made against a stale frame.
        await headset.route(/\/state$/, (route) => route.abort());
        await seekDesktop(page, 50);
        await headset.getByRole("button", { name: "Undo" }).click();
        await headset.getByLabel("Seek to frame").fill("60");
        await headset.getByRole("button", { name: "Seek" }).click();
        await until(async () =>
          assert.equal(await page.getByRole("spinbutton", { name: "Current frame" }).inputValue(), "60"),
        );
        await page.getByRole("button", { name: "Saved" }).waitFor();

        await page.getByRole("button", { name: "Disconnect headset editing" }).click();
        await page.getByRole("button", { name: "Connect headset" }).waitFor();
        assert.equal((await servers.agent.call("/control/headset")).stops.length >= 1, true);
      });
    },
  );

  it(
    "an expired link shows the agent's text, removes link and QR code, and sends the stop",
    { timeout },
    async () => {
      await servers.agent.call("/control/headset", {
        method: "POST",
        body: JSON.stringify({ lifetimeMs: 2000 }),
      });
      try {
        await withEditor("Expiry", async (page) => {
          await choose(page, "Cube");
          await page.getByText("Edit in XR").click();
          const before = (await servers.agent.call("/control/headset")).stops.length;
          await page.getByRole("button", { name: "Connect headset" }).click();
          await page.getByRole("link", { name: "Open headset editing link" }).waitFor();
          await page.getByText("This headset editing session has expired or was disconnected.").waitFor();
          assert.equal(await page.getByRole("link", { name: "Open headset editing link" }).count(), 0);
          assert.equal(await page.getByRole("img", { name: /QR code/ }).count(), 0);
          await page.getByRole("button", { name: "Connect headset" }).waitFor();
          await until(async () =>
            assert.equal((await servers.agent.call("/control/headset")).stops.length, before + 1),
          );
          await screenshot(page, "motion-extras-headset-expired");
        });
      } finally {
        await servers.agent.call("/control/headset", {
          method: "POST",
          body: JSON.stringify({ lifetimeMs: 600_000 }),
        });
      }
    },
  );
});
