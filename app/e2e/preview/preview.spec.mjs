// The live preview on the project page, end to end: the built page with the fake shell, the
// stand-in agent and its preview servers on loopback, and messages crafted inside the frame.
import assert from "node:assert/strict";
import { unlink } from "node:fs/promises";
import { join } from "node:path";
import { describe, it } from "node:test";
import {
  openDesktopApp,
  previewPoint,
  screenshot,
  startStandinAgent,
  usePageAndAgent,
} from "../support/index.mjs";

const timeout = 90_000;
const viewport = { width: 1440, height: 900 };
const webAllow = "xr-spatial-tracking; accelerometer; gyroscope; magnetometer; fullscreen";

const servers = usePageAndAgent({ speed: 8 });

async function createProject(name, template = "react-xr-developer", on = servers.agent) {
  const project = await on.call("/projects", { method: "POST", body: JSON.stringify({ name, template }) });
  return project.id;
}

/** Counts every preview frame the page creates, every voice toggle and every scene answer it hears. */
/* global MutationObserver, requestAnimationFrame */
function watchPage() {
  window.__frames = 0;
  window.__voiceToggles = 0;
  window.__treeAnswers = 0;
  window.addEventListener("quillmoor-voice-toggle", () => window.__voiceToggles++);
  window.addEventListener("message", (event) => {
    if (event.data?.type === "quillmoor-xr" && event.data.op === "tree") window.__treeAnswers++;
  });
  new MutationObserver((records) => {
    for (const record of records)
      for (const node of record.addedNodes)
        if (
          node.nodeType === 1 &&
          (node.matches('iframe[title="preview"]') || node.querySelector?.('iframe[title="preview"]'))
        )
          window.__frames++;
  }).observe(document, { childList: true, subtree: true });
}

function openProject(projectId, on = servers.agent) {
  return openDesktopApp(servers.server.origin, {
    shell: { sidecar: on.sidecar },
    path: `/projects/${projectId}`,
    viewport,
    prepare: (context) => context.addInitScript(watchPage),
    errorShot: "preview-page-error",
  });
}

async function withProject(name, scenario, template) {
  const id = await createProject(name, template);
  const { page, close } = await openProject(id);
  try {
    await scenario(page, id);
  } finally {
    await close();
  }
}

const viewButton = (page, name) => page.getByRole("group", { name: "View" }).getByRole("button", { name });
const frameElement = (page) => page.locator('iframe[title="preview"]');

/** The preview frame's current content, once its page has loaded and answered. */
async function previewFrame(page) {
  await frameElement(page).waitFor();
  const frame = await (await frameElement(page).elementHandle()).contentFrame();
  await frame.locator("body[data-ready=true]").waitFor();
  return frame;
}

async function startPreview(page, view = " Preview") {
  await page
    .getByRole("list", { name: "Files" })
    .getByRole("button", { name: "App.jsx", exact: true })
    .waitFor();
  await viewButton(page, view).click();
  return previewFrame(page);
}

/** Posts a crafted bridge message from inside the frame to the page. */
const postFromFrame = (frame, message) =>
  frame.evaluate((data) => window.parent.postMessage(data, "*"), message);

/**
 * Waits until the page has handled every message `frame` posted to it so far, and drawn since: a
 * window's messages from one sender arrive in the order they were posted, so one posted last marks
 * the end.
 */
async function messagesHandled(page, frame) {
  await page.evaluate(() => {
    window.__handled = new Promise((resolve) => {
      const listener = (event) => {
        if (event.data?.type !== "e2e-last-message") return;
        window.removeEventListener("message", listener);
        requestAnimationFrame(() => requestAnimationFrame(resolve));
      };
      window.addEventListener("message", listener);
    });
  });
  await postFromFrame(frame, { type: "e2e-last-message" });
  await page.evaluate(() => window.__handled);
}

/** Waits until the page has heard two more answers of the scene panel's polls. */
async function twoPolls(page) {
  const heard = await page.evaluate(() => window.__treeAnswers);
  await page.waitForFunction((count) => window.__treeAnswers >= count + 2, heard, { timeout: 60_000 });
}

describe("the preview pane", () => {
  it(
    "frames the preview exactly, and follows the device and room the preview reports",
    { timeout },
    async () => {
      await withProject("Frame", async (page) => {
        const frame = await startPreview(page);
        const attributes = await frameElement(page).evaluate((element) =>
          Object.fromEntries(["title", "sandbox", "allow"].map((name) => [name, element.getAttribute(name)])),
        );
        assert.deepEqual(attributes, {
          title: "preview",
          sandbox: "allow-forms allow-scripts allow-same-origin",
          allow: webAllow,
        });
        assert.match(await frameElement(page).getAttribute("src"), /^http:\/\/127\.0\.0\.1:\d+\/$/);
        assert.equal(await page.getByText("Glasses emulator").count(), 0);

        const device = page.getByRole("combobox", { name: "Emulated headset" });
        const room = page.getByRole("combobox", { name: "Room" });
        await device.waitFor();
        assert.equal(await device.inputValue(), "quest3");
        assert.equal(await room.inputValue(), "living_room");
        await screenshot(page, "preview-web");

        await room.selectOption("office_small");
        await frame.getByText(/office small/).waitFor();
        assert.equal(await room.inputValue(), "office_small");

        const framesBefore = await page.evaluate(() => window.__frames);
        await device.selectOption("glasses");
        // The preview reloads itself and reports the new headset with `ready`.
        await page.waitForFunction(
          () => document.querySelector('select[aria-label="Emulated headset"]')?.value === "glasses",
        );
        assert.equal(await page.evaluate(() => window.__frames), framesBefore, "the page kept its frame");

        // A bridge message posted by the page itself changes nothing.
        await page.evaluate(() =>
          window.postMessage({ type: "quillmoor-xr", op: "ready", device: "quest3" }, "*"),
        );
        await postFromFrame(frame.page().mainFrame(), {
          type: "quillmoor-xr",
          op: "room",
          room: "music_room",
        });
        await messagesHandled(page, frame.page().mainFrame());
        assert.equal(await device.inputValue(), "glasses");
        assert.equal(await page.getByRole("combobox", { name: "Room" }).inputValue(), "office_small");
      });
    },
  );

  it(
    "a scene row or a click in the preview outlines the object and selects its code in Split",
    { timeout },
    async () => {
      await withProject("Pick", async (page) => {
        let frame = await startPreview(page);
        await page.getByRole("button", { name: "Scene", exact: true }).click();
        const tree = page.getByRole("tree", { name: "Scene objects" });
        await tree.getByRole("treeitem", { name: /Ball/ }).click();
        await frame.locator('canvas[data-selected="obj-4"]').waitFor();
        await page.getByText(/↳ App\.jsx:\d+/).waitFor();
        assert.equal(await viewButton(page, " Split").getAttribute("aria-pressed"), "true");
        assert.equal(
          await tree.getByRole("treeitem", { name: /Ball/ }).getAttribute("aria-selected"),
          "true",
        );
        await screenshot(page, "preview-scene-selected");

        // Back to Preview; a click on the cube in the preview picks it.
        await viewButton(page, " Preview").click();
        frame = await previewFrame(page);
        const box = await frame.evaluate(() => {
          const canvas = document.getElementById("scene");
          return { width: canvas.width, height: canvas.height };
        });
        // The cube stands at -0.8, 1.2, -1, seen from the preview's camera.
        const { x, y } = previewPoint(box, [-0.8, 1.2, -1]);
        await frame.locator("#scene").click({ position: { x, y } });
        await page.waitForFunction(() =>
          document.querySelector('button[aria-pressed="true"]')?.textContent?.includes("Split"),
        );
        await page.getByText(/↳ App\.jsx:6/).waitFor();
      });
    },
  );

  it("a cursor move in App.jsx marks the objects its line wrote", { timeout }, async () => {
    await withProject("Highlight", async (page) => {
      const frame = await startPreview(page, " Split");
      await page
        .getByRole("list", { name: "Files" })
        .getByRole("button", { name: "App.jsx", exact: true })
        .click();
      await page.locator(".cm-line", { hasText: 'name="Ball"' }).click();
      await frame.locator('canvas[data-highlighted="obj-4"]').waitFor();
      await page.locator(".cm-line", { hasText: "<group" }).click();
      await frame.locator('canvas[data-highlighted^="obj-1"]').waitFor();
    });
  });

  it(
    "a [scene] run reloads the frame once per text change and shows the new object",
    { timeout },
    async () => {
      await withProject("Scene run", async (page) => {
        await startPreview(page);
        const before = await page.evaluate(() => window.__frames);
        await page.getByPlaceholder("What should we build?").fill("Add a lantern [scene]");
        await page.keyboard.press("Enter");
        await page.waitForFunction((count) => window.__frames >= count + 2, before);
        await page.getByText("The scene has a lantern now.").waitFor();
        assert.equal(await page.evaluate(() => window.__frames), before + 2);
        const frame = await previewFrame(page);
        await frame.locator("body[data-objects='5']").waitFor();
        await page.getByRole("button", { name: "Scene", exact: true }).click();
        await page.getByRole("treeitem", { name: /Lantern/ }).waitFor();
        await screenshot(page, "preview-scene-run");
      });
    },
  );

  it("keeps the scene panel's filter and expansion through unchanged polls", { timeout }, async () => {
    await withProject("Polls", async (page) => {
      await startPreview(page);
      await page.getByRole("button", { name: "Scene", exact: true }).click();
      const tree = page.getByRole("tree", { name: "Scene objects" });
      await tree.getByRole("treeitem", { name: /Stage/ }).getByRole("button", { name: "Collapse" }).click();
      assert.equal(await tree.getByRole("treeitem").count(), 1);
      await twoPolls(page);
      assert.equal(await tree.getByRole("treeitem").count(), 1);
      await page.getByRole("searchbox", { name: "filter objects" }).fill("ball");
      await tree.getByRole("treeitem", { name: /Ball/ }).waitFor();
      await twoPolls(page);
      assert.equal(await tree.getByRole("treeitem").count(), 2);
      assert.equal(await page.getByRole("searchbox", { name: "filter objects" }).inputValue(), "ball");
      await page.getByRole("searchbox", { name: "filter objects" }).fill("");
      assert.equal(await tree.getByRole("treeitem").count(), 1, "the collapsed state comes back");
    });
  });

  it("the preview's Talk reaches the page as a voice toggle", { timeout }, async () => {
    await withProject("Talk", async (page) => {
      const frame = await startPreview(page);
      await postFromFrame(frame, { type: "quillmoor-xr", op: "voice-toggle" });
      await page.waitForFunction(() => window.__voiceToggles === 1);
      // Malformed fields change nothing and throw nothing.
      for (const message of [
        { type: "quillmoor-xr", op: "tree", nodes: "not a list" },
        { type: "quillmoor-xr", op: "picked", id: 7, source: { file: 1 } },
        { type: "quillmoor-xr", op: "ready", device: ["quest3"] },
        { type: "quillmoor-xr", op: 5 },
        { type: "other", op: "voice-toggle" },
      ])
        await postFromFrame(frame, message);
      await messagesHandled(page, frame);
      assert.equal(await page.evaluate(() => window.__voiceToggles), 1);
    });
  });
});

describe("starting the preview", () => {
  // Two preview starts: on two busy cores each can take most of a minute.
  const starts = 180_000;
  it(
    "Preview then Code before the agent answers stays on Code with no address",
    { timeout: starts },
    async () => {
      const slow = await startStandinAgent({
        pageOrigin: servers.server.origin,
        speed: 8,
        previewAnswerDelayMs: 1500,
      });
      const id = await createProject("Slow start", "react-xr-developer", slow);
      const { page, close } = await openProject(id, slow);
      try {
        await page
          .getByRole("list", { name: "Files" })
          .getByRole("button", { name: "App.jsx", exact: true })
          .waitFor();
        const answered = page.waitForResponse(
          (response) => response.url().endsWith(`/projects/${id}/preview`),
          {
            timeout: starts / 2,
          },
        );
        await viewButton(page, " Preview").click();
        await viewButton(page, " Code").click();
        await answered;
        // The Preview button reads "starting…" until the page has taken the answer and decided.
        await page
          .getByRole("group", { name: "View" })
          .getByRole("button", { name: " Preview", disabled: false })
          .waitFor({ timeout: 60_000 });
        assert.equal(await viewButton(page, " Code").getAttribute("aria-pressed"), "true");
        assert.equal(await frameElement(page).count(), 0);
        // Asking again asks the agent again.
        const again = page.waitForResponse((response) => response.url().endsWith(`/projects/${id}/preview`), {
          timeout: starts / 2,
        });
        await viewButton(page, " Preview").click();
        await again;
        await previewFrame(page);
      } finally {
        await close();
        await slow.close();
      }
    },
  );
});

describe("project kinds", () => {
  it(
    "a glasses project shows the phone-frame line, a wider allow, and no Design or Animate",
    { timeout },
    async () => {
      await withProject(
        "Glasses",
        async (page) => {
          await page
            .getByRole("list", { name: "Files" })
            .getByRole("button", { name: "metro.config.js" })
            .waitFor();
          await viewButton(page, " Preview").click();
          await frameElement(page).waitFor();
          assert.equal(
            await frameElement(page).getAttribute("allow"),
            `${webAllow}; camera; microphone; display-capture; autoplay`,
          );
          await page.getByText(/^Glasses emulator: the app runs in a phone frame/).waitFor();
          assert.equal(await page.getByRole("toolbar", { name: "XR tools" }).count(), 0);
          assert.equal(await page.getByRole("button", { name: "Design", exact: true }).count(), 0);
          assert.equal(await page.getByRole("button", { name: "Animate", exact: true }).count(), 0);
          await screenshot(page, "preview-glasses");
        },
        "meta-glasses-developer",
      );
    },
  );

  it("Design and Animate only with the preview tools; none for a native project", { timeout }, async () => {
    await withProject("Tools", async (page, id) => {
      await page.getByRole("button", { name: "Design", exact: true }).waitFor();
      await page.getByRole("button", { name: "Animate", exact: true }).waitFor();
      await unlink(join(servers.agent.projectsDir, id, "xr-dev.js"));
      await page.reload();
      await page
        .getByRole("list", { name: "Files" })
        .getByRole("button", { name: "App.jsx", exact: true })
        .waitFor();
      assert.equal(await page.getByRole("button", { name: "Design", exact: true }).count(), 0);
      assert.equal(await page.getByRole("button", { name: "Animate", exact: true }).count(), 0);
    });
    await withProject(
      "Native",
      async (page) => {
        await page.getByRole("list", { name: "Files" }).getByRole("button").first().waitFor();
        assert.equal(await page.getByRole("button", { name: "Design", exact: true }).count(), 0);
        await viewButton(page, " Preview").click();
        await page.getByRole("button", { name: "Capture a frame" }).waitFor();
      },
      "unity-quest-developer",
    );
  });

  it(
    "Design opens the preview and the designer's panel; going back returns to the view before",
    { timeout },
    async () => {
      await withProject("Design", async (page) => {
        await page.getByRole("button", { name: "Design", exact: true }).click();
        await previewFrame(page);
        assert.equal(
          await page.getByRole("button", { name: "Design", exact: true }).getAttribute("aria-pressed"),
          "true",
        );
        await page.getByRole("heading", { name: "Design", exact: true, level: 2 }).waitFor();
        await page.getByRole("button", { name: "Back to files" }).click();
        assert.equal(await viewButton(page, " Code").getAttribute("aria-pressed"), "true");
      });
    },
  );
});
