// The UI panel designer end to end: the built page with the fake shell, the stand-in agent with its
// preview servers, and the project's files on disk.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, it } from "node:test";
import { addFakeShell, launchBrowser, screenshot, usePageAndAgent } from "../support/index.mjs";
import { animationFrames, pageTaskDone } from "../support/pageWaits.mjs";

const timeout = 120_000;
const viewport = { width: 1500, height: 900 };

const servers = usePageAndAgent({ speed: 8 });

const KIT_SCENE = `import { Panel, Row, Button, Label } from "./ui/components/index.jsx";

export default function App() {
  return (
    <group name="Stage">
      <Panel title="Settings" position={[0, 1.6, -0.6]} width={0.4}>
        <Label text="Volume" size={0.012} />
        <Row>
          <Button label="Go" />
        </Row>
        <Button label="Stop" />
      </Panel>
    </group>
  );
}
`;

async function createProject(name, scene) {
  const { id } = await servers.agent.call("/projects", {
    method: "POST",
    body: JSON.stringify({ name, template: "react-xr-developer" }),
  });
  if (scene) {
    await servers.agent.call(`/projects/${id}/ui/kit`, { method: "POST", body: "{}" });
    await servers.agent.call(`/projects/${id}/file`, {
      method: "PUT",
      body: JSON.stringify({ path: "App.jsx", content: scene }),
    });
  }
  return id;
}

const sceneOnDisk = (id) => readFile(join(servers.agent.projectsDir, id, "App.jsx"), "utf8");

async function until(check, what, ms = 20_000) {
  const end = Date.now() + ms;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/** Opens the project, turns Design on and answers the preview frame once it shows parts. */
async function withDesign(name, scene, scenario, { split = false, beforeDesign } = {}) {
  const id = await createProject(name, scene);
  const browser = await launchBrowser({ viewport });
  await addFakeShell(browser.context, { sidecar: servers.agent.sidecar });
  await browser.context.grantPermissions(["clipboard-read", "clipboard-write"], {
    origin: servers.server.origin,
  });
  const page = await browser.context.newPage();
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error));
  const edits = [];
  page.on("request", (request) => {
    if (request.url().endsWith("/ui/edit")) edits.push(JSON.parse(request.postData() ?? "{}"));
  });
  try {
    await page.goto(`${servers.server.origin}/projects/${id}`);
    await page.getByText("Starting the agent…").waitFor({ state: "detached" });
    await page
      .getByRole("list", { name: "Files" })
      .getByRole("button", { name: "App.jsx", exact: true })
      .waitFor();
    // From Split the frame stays when design mode ends, so what it hears then can be read.
    if (split) {
      await page.getByRole("group", { name: "View" }).getByRole("button", { name: " Split" }).click();
      await currentFrame(page);
    }
    await beforeDesign?.(page);
    await page.getByRole("button", { name: "Design", exact: true }).click();
    await page.getByRole("heading", { name: "Design", exact: true }).waitFor();
    await scenario({ page, id, edits, frame: () => currentFrame(page) });
  } catch (error) {
    await screenshot(page, `design-${name}-failed`);
    throw error;
  } finally {
    await browser.close();
  }
  assert.deepEqual(pageErrors.map(String), []);
}

async function currentFrame(page) {
  const element = page.locator('iframe[title="preview"]');
  await element.waitFor();
  const frame = await (await element.elementHandle()).contentFrame();
  await frame.locator("body[data-ready=true]").waitFor();
  return frame;
}

/** Clicks the part that shows `text` in the flat view. */
async function pickInPreview(page, text) {
  const frame = await currentFrame(page);
  await frame.locator("[data-part]", { hasText: text }).last().click();
}

const inspector = (page) => page.locator("aside");

describe("the UI panel designer", () => {
  it(
    "adds the kit and a first panel, edits a label with undo, and leaves design mode cleanly",
    { timeout },
    async () => {
      await withDesign(
        "starter",
        null,
        async ({ page, id, frame }) => {
          await page.getByText("This project has no UI kit yet.").waitFor();
          await screenshot(page, "design-no-kit");
          await page.getByRole("button", { name: "Add the UI kit" }).click();
          // The run adds a panel; the new frame shows it flat.
          await until(async () => (await sceneOnDisk(id)).includes("<Panel"), "the run's panel");
          await page.getByRole("button", { name: "Controls" }).waitFor();
          await (await frame()).locator("#ui-flat [data-part]", { hasText: "Start" }).waitFor();

          await pickInPreview(page, "Start");
          await inspector(page).getByText("Button “Start”").waitFor();
          const label = inspector(page).getByRole("textbox", { name: "Label", exact: true });
          await label.fill("Begin");
          await label.press("Enter");
          await until(async () => (await sceneOnDisk(id)).includes('label="Begin"'), "the new label on disk");
          await (await frame()).locator("[data-part]", { hasText: "Begin" }).waitFor();
          await screenshot(page, "design-label-edited");

          await page.getByRole("heading", { name: "Design", exact: true }).click();
          await page.keyboard.press("Control+z");
          await until(async () => (await sceneOnDisk(id)).includes('label="Start"'), "the undone label");
          assert.ok(!(await sceneOnDisk(id)).includes("Begin"));

          const current = await frame();
          await current.evaluate(() => {
            window.__ops = [];
            window.addEventListener("message", (event) => window.__ops.push([event.data.op, event.data]));
          });
          await page.getByRole("button", { name: "Back to files" }).click();
          await until(
            async () => (await current.evaluate(() => window.__ops.length)) >= 2,
            "the leaving messages",
          );
          const ops = await current.evaluate(() =>
            window.__ops.map(([op, data]) => [op, "use" in data ? data.use : data.enabled]),
          );
          assert.deepEqual(ops.slice(-2), [
            ["ui-focus", null],
            ["ui-mode", false],
          ]);
        },
        { split: true },
      );
    },
  );

  it("drags the width handle: a few drafts, one final edit, one undo back", { timeout }, async () => {
    await withDesign("resize", KIT_SCENE, async ({ page, id, edits }) => {
      const frame = await currentFrame(page);
      await frame.locator("[data-part]", { hasText: "Volume" }).waitFor();
      // The panel itself: its title strip, clear of its parts.
      const panelBox = await frame.locator("[data-part=ui-1]").boundingBox();
      await frame.locator("[data-part=ui-1]").click({ position: { x: 8, y: 4 } });
      await inspector(page).getByText("Panel “Settings”").waitFor();
      const handle = page.getByRole("button", { name: "Drag to change the width" });
      await handle.waitFor();
      await screenshot(page, "design-handles");
      const box = await handle.boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      for (let step = 1; step <= 10; step++) await page.mouse.move(x + step * 3, y);
      await page.mouse.up();
      await until(() => edits.some((edit) => edit.draft === false), "the final edit");
      const drafts = edits.filter((edit) => edit.draft === true);
      const finals = edits.filter((edit) => edit.draft === false);
      assert.ok(drafts.length >= 1 && drafts.length <= 10, `${drafts.length} drafts`);
      assert.equal(finals.length, 1);
      assert.equal(finals[0].edit.op, "props");
      const width = finals[0].edit.values.width;
      assert.ok(width > 0.4, `width ${width}`);
      await until(
        async () => (await sceneOnDisk(id)).includes(`width={${width}}`),
        "the final width on disk",
      );
      assert.ok(panelBox.width > 0);

      await page.getByRole("button", { name: "Undo", exact: true }).click();
      await until(async () => (await sceneOnDisk(id)) === KIT_SCENE, "the size before the drag");
    });
  });

  it("moves a part into a Row in the parts tree", { timeout }, async () => {
    await withDesign("tree", KIT_SCENE, async ({ page, id }) => {
      const tree = page.getByRole("tree", { name: "Parts" });
      const stop = tree.getByRole("treeitem", { name: /Stop/ }).first();
      await stop.waitFor();
      const row = tree.getByRole("treeitem").filter({ hasText: /^Row/ }).first();
      // The tree settles once the comfort checks have measured the panel: its rows hold still.
      await page.getByText("Measuring…").waitFor({ state: "detached" });
      let boxes;
      await until(
        async () => {
          const last = boxes;
          await animationFrames(page);
          boxes = JSON.stringify([await stop.boundingBox(), await row.boundingBox()]);
          return boxes === last;
        },
        "the parts tree holding still",
        60_000,
      );
      const from = await stop.boundingBox();
      await page.mouse.move(from.x + 20, from.y + from.height / 2);
      await page.mouse.down();
      await page.mouse.move(from.x + 30, from.y + from.height / 2 - 10);
      // Measured once the drag has begun: the dragged row is dimmed, the rows stay where they are.
      const to = await row.boundingBox();
      await page.mouse.move(to.x + 30, to.y + to.height / 2, { steps: 8 });
      await page.mouse.up();
      await until(async () => {
        const scene = await sceneOnDisk(id);
        return scene.indexOf('label="Stop"') < scene.indexOf("</Row>");
      }, "Stop inside the Row");
    });
  });

  it("flags small text, asks the agent to fix it, and exports the panel", { timeout }, async () => {
    await withDesign("comfort", KIT_SCENE, async ({ page, id }) => {
      await page.getByText("Small text", { exact: true }).waitFor();
      await page.getByText(/readable, but 1\.4 cm is easier\./).waitFor();
      await screenshot(page, "design-comfort");
      await page.getByRole("button", { name: "Ask the agent to fix it" }).first().click();
      await until(async () => (await sceneOnDisk(id)).includes("size={0.014}"), "the fixed letter size");
      await page.getByText("Text easy to read").waitFor();

      const frame = await currentFrame(page);
      await frame.locator("[data-part=ui-1]").click({ position: { x: 8, y: 4 } });
      await inspector(page).getByText("Panel “Settings”").waitFor();
      for (const [label, file] of [
        ["SwiftUI", "SettingsView.swift"],
        ["Unity UI Toolkit", "SettingsView.uxml"],
        ["Display glasses", "SettingsView.tsx"],
      ]) {
        await inspector(page).getByRole("button", { name: label, exact: true }).click();
        const dialog = page.getByRole("dialog", { name: "Use this panel on another platform" });
        await dialog.getByRole("button", { name: file }).waitFor();
        await dialog.getByRole("button", { name: "Copy" }).click();
        await dialog.getByRole("button", { name: "Copied" }).waitFor();
        if (label === "SwiftUI") await screenshot(page, "design-export");
        await dialog.getByRole("button", { name: "Close" }).click();
      }
    });
  });

  it(
    "keeps unsaved code edits of the same file as a conflict, and refuses an undo once the code changed",
    { timeout },
    async () => {
      await withDesign(
        "code-edits",
        KIT_SCENE,
        async ({ page, id }) => {
          await pickInPreview(page, "Go");
          await inspector(page).getByText("Button “Go”").waitFor();
          const label = inspector(page).getByRole("textbox", { name: "Label", exact: true });
          await label.fill("Begin");
          await label.press("Enter");
          await until(
            async () => (await sceneOnDisk(id)).includes('label="Begin"'),
            "the design edit on disk",
          );

          // The file changes again outside the designer: its undo step no longer applies.
          const changed = (await sceneOnDisk(id)).replace('label="Stop"', 'label="Halt"');
          await servers.agent.call(`/projects/${id}/file`, {
            method: "PUT",
            body: JSON.stringify({ path: "App.jsx", content: changed }),
          });
          await inspector(page).getByRole("button", { name: "Undo", exact: true }).click();
          await inspector(page)
            .getByText(
              "The code changed since that edit, so it was not undone or redone. Use History to go back further.",
            )
            .waitFor();
          assert.equal(await sceneOnDisk(id), changed);
          assert.equal(
            await inspector(page).getByRole("button", { name: "Undo", exact: true }).isDisabled(),
            true,
          );

          // Back in the files: the saved text moved on twice, the typed note is still there, unsaved.
          await page.getByRole("button", { name: "Back to files" }).click();
          await page.getByRole("group", { name: "View" }).getByRole("button", { name: " Code" }).click();
          await page.getByText("The saved file changed. Your edits are kept here.").waitFor();
          const editor = page.locator('[data-testid="code-text"] .cm-content');
          assert.ok((await editor.textContent()).includes("// my note"));
          assert.ok(!(await sceneOnDisk(id)).includes("// my note"));
          await screenshot(page, "design-code-conflict");
        },
        {
          // An unsaved edit of App.jsx in the code pane before design mode starts.
          beforeDesign: async (page) => {
            await page.locator('[data-testid="code-text"] .cm-content').waitFor();
            await page.locator(".cm-line").first().click();
            await page.keyboard.press("Control+Home");
            await page.keyboard.type("// my note\n");
            await page.getByTestId("code-path").filter({ hasText: "App.jsx (unsaved)" }).waitFor();
          },
        },
      );
    },
  );

  it(
    "locks every design control while an agent run works, and unlocks when it ends",
    { timeout },
    async () => {
      await withDesign("locked", KIT_SCENE, async ({ page, id, edits }) => {
        await pickInPreview(page, "Go");
        await inspector(page).getByText("Button “Go”").waitFor();
        const label = inspector(page).getByRole("textbox", { name: "Label", exact: true });
        const duplicate = inspector(page).getByRole("button", { name: "Duplicate" });
        assert.equal(await duplicate.isDisabled(), false);

        const composer = page.getByPlaceholder("What should we build?");
        await composer.fill("[slow] think it over");
        await composer.press("Enter");
        await until(() => duplicate.isDisabled(), "the controls locked by the run");
        assert.equal(
          await page.getByRole("button", { name: "Ask the agent to fix it" }).first().isDisabled(),
          true,
        );
        await screenshot(page, "design-locked");
        const before = await sceneOnDisk(id);
        await page.getByRole("heading", { name: "Design", exact: true }).click();
        const editsBefore = edits.length;
        await page.keyboard.press("Control+d");
        await label.fill("Later");
        await label.press("Enter");
        // An edit the key or the field made would have been sent by now.
        await pageTaskDone(page);
        assert.equal(edits.length, editsBefore, "no edit was sent while locked");
        assert.equal(await sceneOnDisk(id), before, "neither a key nor a field edits while locked");

        const [run] = await servers.agent.call(`/runs?projectId=${id}`);
        await servers.agent.call(`/runs/${run.id}/cancel`, { method: "POST", body: "{}" });
        await until(async () => !(await duplicate.isDisabled()), "the controls unlocked", 30_000);
      });
    },
  );
});
