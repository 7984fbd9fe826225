// XR fixtures and captures end to end: the built page with the fake shell, the stand-in agent, and
// the preview's emulated headset in its frame.
import assert from "node:assert/strict";
import { readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  childrenOffTheFirstRow,
  openApp,
  previewPoint,
  requestsSeen,
  screenshot,
  shellCalls,
  usePageAndAgent,
} from "../support/index.mjs";

const timeout = 180_000;
const viewport = { width: 1440, height: 900 };

const servers = usePageAndAgent({ speed: 8 });

async function withProject(name, scenario, shell = {}) {
  const { id } = await servers.agent.call("/projects", {
    method: "POST",
    body: JSON.stringify({ name, template: "react-xr-developer" }),
  });
  const app = await openApp(servers.server.origin, {
    shell: { sidecar: servers.agent.sidecar, ...shell },
    path: `/projects/${id}`,
    viewport,
  });
  const { page } = app;
  try {
    await page.getByText("Starting the agent…").waitFor({ state: "detached" });
    await scenario(page, id);
  } catch (error) {
    await screenshot(page, `xr-${name.toLowerCase().replace(/\W+/g, "-")}-failed`);
    throw error;
  } finally {
    await app.close();
  }
  assert.deepEqual(app.pageErrors.map(String), []);
}

const projectFile = (id, path) => join(servers.agent.projectsDir, id, path);
const status = (page) => page.getByRole("toolbar", { name: "XR tools" }).getByRole("status");
const fixtureChoice = (page) => page.getByRole("combobox", { name: "Replay fixture" });

/** The preview frame's current content, once its page has loaded and answered. */
async function startPreview(page) {
  await page
    .getByRole("list", { name: "Files" })
    .getByRole("button", { name: "App.jsx", exact: true })
    .waitFor();
  await page.getByRole("group", { name: "View" }).getByRole("button", { name: " Preview" }).click();
  const element = page.locator('iframe[title="preview"]');
  await element.waitFor();
  const frame = await (await element.elementHandle()).contentFrame();
  await frame.locator("body[data-ready=true]").waitFor();
  return frame;
}

/** Where the preview draws an object at x, y, z (seen from its camera), in page coordinates. */
async function objectPoint(page, frame, point) {
  const canvas = await frame.evaluate(() => {
    const scene = document.getElementById("scene");
    return { width: scene.width, height: scene.height };
  });
  const origin = await page.locator('iframe[title="preview"]').boundingBox();
  const { x, y } = previewPoint(canvas, point);
  return { x: origin.x + x, y: origin.y + y };
}

/** In emulated VR: Record, drag the cube to the right, Stop & save; answers the fixture's path. */
async function recordFixture(page, frame) {
  await frame.getByRole("button", { name: "Enter VR" }).click();
  await page.getByRole("button", { name: "Record", exact: true }).click();
  await frame.getByText(/· recording/).waitFor();
  const cube = await objectPoint(page, frame, [-0.8, 1.2, -1]);
  await page.mouse.move(cube.x, cube.y);
  await page.mouse.down();
  await page.mouse.move(cube.x + 120, cube.y - 40, { steps: 6 });
  await page.mouse.up();
  await page.getByRole("button", { name: "Stop & save" }).click();
  await page.waitForFunction(() =>
    document.querySelector('[role="toolbar"] [role="status"]')?.textContent?.startsWith("saved "),
  );
  const text = await status(page).textContent();
  const saved =
    /^saved (tests\/xr\/\S+\.xrrec\.json) \((\d+) frames, golden image, (\d+) scene objects\)$/.exec(text);
  assert.ok(saved, text);
  assert.ok(Number(saved[2]) > 3, text);
  assert.equal(saved[3], "4");
  return saved[1];
}

/** Replays a fixture; answers the status once the replay's result replaced the earlier one. */
async function replay(page, path) {
  const before = await status(page).textContent();
  await fixtureChoice(page).selectOption(path);
  await page.waitForFunction((earlier) => {
    const text = document.querySelector('[role="toolbar"] [role="status"]')?.textContent ?? "";
    return text !== "" && text !== earlier && !text.startsWith("replaying ");
  }, before);
  return status(page).textContent();
}

describe("XR fixtures", () => {
  it(
    "records a moved object, replays it, sees a change in App.jsx, refuses an empty one, accepts a new baseline",
    { timeout },
    async () => {
      await withProject("Fixtures", async (page, id) => {
        const path = await recordFixture(page, await startPreview(page));
        const fileText = await readFile(projectFile(id, path), "utf8");
        const fixture = JSON.parse(fileText);
        // The preview sent its recording as the UTF-8 bytes of its text: the file holds it whole,
        // without indentation.
        assert.equal(fileText, JSON.stringify(fixture));
        assert.equal(fixture.iwer.format, "xr-dev-session");
        assert.equal(fixture.iwer.frames.length, fixture.frames);
        assert.deepEqual(Object.keys(fixture), [
          "format",
          "version",
          "device",
          "recordedAt",
          "frames",
          "mode",
          "room",
          "golden",
          "scene",
          "iwer",
        ]);
        assert.equal(fixture.device, "metaQuest3");
        assert.notDeepEqual(fixture.scene.find((object) => object.name === "Cube").position, [-0.8, 1.2, -1]);
        await screenshot(page, "xr-recorded");

        // Offered without reopening the project.
        assert.equal(await replay(page, path), "✓ scene matches · ✓ image matches (0.0% pixels)");

        // At the window's default size, with the agent pane open, the whole bar stays in its pane.
        await page.setViewportSize({ width: 1280, height: 820 });
        const outside = await page.getByRole("toolbar", { name: "XR tools" }).evaluate((bar) => {
          const edge = bar.getBoundingClientRect();
          return [...bar.children]
            .filter((child) => {
              const box = child.getBoundingClientRect();
              return box.width > 0 && (box.left < edge.left - 0.5 || box.right > edge.right + 0.5);
            })
            .map((child) => child.textContent);
        });
        assert.deepEqual(outside, []);
        // The project header stays one row beside the preview.
        const header = page.locator("header", { has: page.getByRole("link", { name: "Back to projects" }) });
        assert.deepEqual(await header.evaluate(childrenOffTheFirstRow), []);
        await status(page).getByText("✓ scene matches").waitFor();
        await screenshot(page, "xr-toolbar-1280");
        await page.setViewportSize(viewport);

        const scene = await readFile(projectFile(id, "App.jsx"), "utf8");
        await writeFile(projectFile(id, "App.jsx"), scene.replace("[0.8, 1.2, -1]", "[0.5, 1.2, -1]"));
        await writeFile(projectFile(id, "tests/xr/empty.xrrec.json"), '{"iwer":{"frames":[]}}');
        await page.reload();
        await startPreview(page);
        const moved = await replay(page, path);
        assert.match(moved, /^✗ moved mesh#Ball 0\.8,1\.2,-1 → 0\.5,1\.2,-1 · [✓✗] image /);
        // The pictures compared are of the scene: the ball moved in them too.
        assert.doesNotMatch(moved, /\(0\.0% pixels\)$/);
        await screenshot(page, "xr-moved");
        await fixtureChoice(page).selectOption("tests/xr/empty.xrrec.json");
        await page
          .getByText(
            "empty.xrrec.json is an empty recording (nothing was captured). Delete the file, or record it again after entering AR/VR.",
          )
          .waitFor();

        // The agent's own replay after its change differs; the user accepts the new scene.
        const composer = page.getByPlaceholder("What should we build?");
        await composer.fill("Add a lantern [xr-check]");
        await composer.press("Enter");
        await page.getByRole("button", { name: "Accept new baseline" }).click({ timeout: 60_000 });
        await page.getByText("✓ new baseline saved in 1 fixture", { exact: true }).waitFor();
        const accepted = JSON.parse(await readFile(projectFile(id, path), "utf8"));
        assert.ok(accepted.scene.some((object) => object.name === "Lantern"));
        assert.deepEqual({ ...accepted, scene: null }, { ...fixture, scene: null });
        await screenshot(page, "xr-baseline-accepted");
        await startPreview(page);
        assert.match(await replay(page, path), /^✓ scene matches · /);
      });
    },
  );
});

describe("captures", () => {
  it(
    "old tools are updated; a capture is kept, made the picture, downloaded, viewed and removed",
    { timeout },
    async () => {
      await withProject("XR Captures!", async (page, id) => {
        // Tools from before pictures: they never answer `picture`.
        const tools = await readFile(projectFile(id, "xr-dev.js"), "utf8");
        const old = tools.replace(/^\s*picture: \(\) => post\("picture".*$/m, "");
        assert.notEqual(old, tools);
        await writeFile(projectFile(id, "xr-dev.js"), old);
        const frame = await startPreview(page);
        const capture = page.getByRole("button", { name: "Capture", exact: true });
        await capture.click();
        await page.getByText("This project's preview cannot take pictures yet.").waitFor();
        // The update loads the frame again: its document before is marked, to wait for the next.
        await frame.evaluate(() => (window.__beforeUpdate = true));
        await page.getByRole("button", { name: "Update it" }).click();
        await page
          .getByText("This project's preview cannot take pictures yet.")
          .waitFor({ state: "detached" });
        assert.equal(await readFile(projectFile(id, "xr-dev.js"), "utf8"), tools);
        await frame.waitForFunction(
          () => !window.__beforeUpdate && document.body?.dataset.ready === "true",
          undefined,
          { timeout: 60_000 },
        );
        await capture.click();

        const sheet = page.getByRole("dialog", { name: "A capture of the preview" });
        await sheet.waitFor();
        await screenshot(page, "xr-capture-sheet");
        await sheet.getByRole("button", { name: "Keep in Captures" }).click();
        await sheet.getByRole("button", { name: "Kept in Captures" }).waitFor();
        await sheet.getByRole("button", { name: "Use as the project's picture" }).click();
        await sheet.getByRole("button", { name: "It is the project's picture" }).waitFor();
        const [download] = await Promise.all([
          page.waitForEvent("download"),
          sheet.getByRole("button", { name: "Download" }).click(),
        ]);
        assert.match(download.suggestedFilename(), /^xr-captures-\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.jpg$/);

        // A new picture, a new sheet: the picture cannot change again so soon.
        await sheet.getByRole("button", { name: "Take it again" }).click();
        await sheet.getByRole("button", { name: "Keep in Captures" }).waitFor();
        await sheet.getByRole("button", { name: "Use as the project's picture" }).click();
        const refusal = sheet.getByText(/once in ten seconds/);
        await refusal.waitFor();
        assert.match(await refusal.getAttribute("class"), /amber/);
        await page.keyboard.press("Escape");
        await sheet.waitFor({ state: "detached" });

        await page.getByRole("tab", { name: "Captures" }).click();
        await page.getByRole("heading", { name: "Captures (1)" }).waitFor();
        await page.getByRole("img", { name: "The project's picture" }).waitFor();

        // The caption: copied as it reads, and the two posts opened in the browser with it.
        const caption = await page.getByLabel("Caption").inputValue();
        assert.match(caption, /^XR Captures! · made with Quillmoor/);
        await page.context().grantPermissions(["clipboard-read", "clipboard-write"], {
          origin: new URL(page.url()).origin,
        });
        await page.getByRole("button", { name: "Copy the text" }).click();
        await page.getByRole("button", { name: "Copied" }).waitFor();
        assert.equal(await page.evaluate(() => window.navigator.clipboard.readText()), caption);
        await page.getByRole("button", { name: "Post on X" }).click();
        await page.getByRole("button", { name: "Post on LinkedIn" }).click();
        const opened = await page.evaluate(() =>
          window.__fakeShell.calls
            .filter((call) => call.cmd === "plugin:opener|open_url")
            .map((call) => call.args.url),
        );
        assert.deepEqual(opened.slice(-2), [
          `https://x.com/intent/post?text=${encodeURIComponent(caption)}`,
          `https://www.linkedin.com/feed/?shareActive=true&text=${encodeURIComponent(caption)}`,
        ]);
        await page
          .locator("button:has(img)")
          .filter({ has: page.locator("img[alt^='capture-']") })
          .click();
        const viewer = page.getByRole("dialog", { name: "A capture" });
        await viewer.getByText(/· \d+ KB$/).waitFor();
        await screenshot(page, "xr-capture-viewer");
        const questions = (count) =>
          window.__fakeShell.calls.filter((call) => call.cmd === "plugin:dialog|message").length > count;
        const asked = (await shellCalls(page)).filter((call) => call.cmd === "plugin:dialog|message").length;
        const deletions = [];
        page.on("request", (request) => request.method() === "DELETE" && deletions.push(request.url()));
        await page.evaluate(() => window.__fakeShell.answerDialogs(["Cancel", "Ok"]));
        await viewer.getByRole("button", { name: "Remove" }).click();
        // The fake shell answers the question as it records it; a removal the answer let through
        // would have been asked of the agent before the page's next request.
        await page.waitForFunction(questions, asked, { timeout: 60_000 });
        await requestsSeen(page);
        assert.deepEqual(deletions, []);
        assert.equal(await viewer.count(), 1);
        await viewer.getByRole("button", { name: "Remove" }).click();
        await viewer.waitFor({ state: "detached" });
        await page
          .getByText("Press Capture above the preview to take a picture of what you see there.")
          .waitFor();
      });
    },
  );
});
