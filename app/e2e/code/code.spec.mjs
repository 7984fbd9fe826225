// Editing project files on the project page, end to end: the built page with the fake shell, the
// stand-in agent on loopback, and the files on its disk.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { openDesktopApp, screenshot, shellCalls, usePageAndAgent } from "../support/index.mjs";

const timeout = 90_000;
const viewport = { width: 1440, height: 900 };

const servers = usePageAndAgent({ speed: 8 });

async function createProject(name) {
  const project = await servers.agent.call("/projects", {
    method: "POST",
    body: JSON.stringify({ name, template: "react-xr-developer" }),
  });
  return project.id;
}

async function diskText(projectId, path) {
  const file = await servers.agent.call(`/projects/${projectId}/file?path=${encodeURIComponent(path)}`);
  return file.content;
}

function openProject(projectId) {
  return openDesktopApp(servers.server.origin, {
    shell: { sidecar: servers.agent.sidecar },
    path: `/projects/${projectId}`,
    viewport,
    errorShot: "code-page-error",
  });
}

/** Opens a file from the Files list and waits for its editor. */
async function openFile(page, path) {
  await page
    .getByRole("list", { name: "Files" })
    .getByRole("button")
    .first()
    .waitFor()
    .catch(async (error) => {
      await screenshot(page, "code-no-files");
      throw error;
    });
  await page.getByRole("list", { name: "Files" }).getByRole("button", { name: path, exact: true }).click();
  await page.getByTestId("code-path").filter({ hasText: path }).waitFor();
  await page.locator(".cm-content").waitFor();
}

/**
 * Types `text` at the end of the editor line that contains `lineText`, reaching it by keyboard. A
 * click on the line was at the mercy of the editor's scrolling: a line element is as wide as the
 * longest line, and on a loaded machine the click's retries scrolled it sideways under the gutter
 * and the files panel until they gave up.
 */
async function typeAtEndOf(page, lineText, text) {
  const lines = await page.locator(".cm-line").allTextContents();
  const index = lines.findIndex((line) => line.includes(lineText));
  assert.ok(index >= 0, `no line holds ${lineText}`);
  await page.locator(".cm-content").focus();
  await page.keyboard.press("Control+Home");
  for (let line = 0; line < index; line++) await page.keyboard.press("ArrowDown");
  await page.keyboard.press("End");
  await page.keyboard.type(text);
}

/** Runs a scenario on the page of a new project. */
async function withProject(name, scenario) {
  const id = await createProject(name);
  const { page, close } = await openProject(id);
  try {
    await scenario(page, id);
  } finally {
    await close();
  }
}

const header = (page) => page.getByTestId("code-path");

async function waitForDisk(projectId, path, predicate) {
  for (let attempt = 0; attempt < 100; attempt++) {
    const text = await diskText(projectId, path);
    if (predicate(text)) return text;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`${path} never reached the expected text: ${await diskText(projectId, path)}`);
}

describe("editing project files", () => {
  it("saves an edit with Ctrl+S and holds the close guard while it is unsaved", { timeout }, async () => {
    await withProject("Edit and save", async (page, id) => {
      await openFile(page, "src/main.js");
      await typeAtEndOf(page, "scene.add(cube);", " // the cube");
      await header(page).filter({ hasText: "src/main.js (unsaved)" }).waitFor();
      await page.getByRole("button", { name: "src/main.js •" }).waitFor();
      await screenshot(page, "code-unsaved");

      await page.keyboard.press("Control+s");
      await header(page)
        .filter({ hasText: /^src\/main\.js$/ })
        .waitFor();
      assert.match(await diskText(id, "src/main.js"), /scene\.add\(cube\); \/\/ the cube\n/);
      const guard = (await shellCalls(page)).filter((call) => call.cmd === "set_unsaved_changes");
      assert.deepEqual(
        guard.slice(-2).map((call) => call.args.dirty),
        [true, false],
      );
      // Undo after the save is an ordinary edit again.
      await page.keyboard.press("Control+z");
      await header(page).filter({ hasText: "(unsaved)" }).waitFor();
    });
  });

  it("saves an unsaved file before a prompt is sent", { timeout }, async () => {
    await withProject("Save before run", async (page, id) => {
      const order = [];
      page.on("request", (request) => {
        const path = new URL(request.url()).pathname;
        if (request.method() === "PATCH" || (request.method() === "POST" && path === "/runs"))
          order.push(`${request.method()} ${path}`);
      });
      await openFile(page, "README.md");
      await typeAtEndOf(page, "Created from", " Edited by hand.");
      await header(page).filter({ hasText: "(unsaved)" }).waitFor();

      const composer = page.getByPlaceholder("What should we build?");
      await composer.fill("[cancel] Plan the scene");
      await composer.press("Enter");
      await page.getByTestId("run-status").filter({ hasText: "cancelled" }).waitFor();
      assert.match(
        await diskText(id, "README.md"),
        /Created from the react-xr-developer template\. Edited by hand\./,
      );
      assert.deepEqual(order.slice(0, 2), [`PATCH /projects/${id}/file`, "POST /runs"]);
      await header(page)
        .filter({ hasText: /^README\.md$/ })
        .waitFor();
    });
  });

  it(
    "keeps the user's edits when the agent rewrites the file, and replaces the saved version on request",
    {
      timeout,
    },
    async () => {
      await withProject("Conflict", async (page, id) => {
        const composer = page.getByPlaceholder("What should we build?");
        await composer.fill("Add a floor to the scene");
        await composer.press("Enter");
        const allow = page.getByRole("button", { name: "Allow" });
        await allow.waitFor();

        // Edits made while the run waits; the approved step rewrites the same file on disk.
        await openFile(page, "package.json");
        await typeAtEndOf(page, '"private": true', ' "mine": 1,');
        await header(page).filter({ hasText: "package.json (unsaved)" }).waitFor();
        await allow.click();

        await page
          .getByRole("status")
          .filter({ hasText: "The saved file changed. Your edits are kept here." })
          .waitFor();
        const replace = page.getByRole("button", { name: "Replace saved version" });
        await replace.waitFor();
        assert.match(await page.locator(".cm-content").innerText(), /"mine": 1/);
        await page.getByText("View saved version").click();
        await page.getByRole("status").getByText('"three-mesh-bvh": "0.9.1"').waitFor();
        await screenshot(page, "code-conflict");

        await replace.click();
        const written = await waitForDisk(id, "package.json", (text) => text.includes('"mine": 1'));
        assert.ok(!written.includes("three-mesh-bvh"), written);
        const asked = (await shellCalls(page)).filter((call) => call.cmd === "plugin:dialog|message");
        assert.match(asked.at(-1).args.message, /^Replace the saved file with your code edits\?/);
        await header(page)
          .filter({ hasText: /^package\.json$/ })
          .waitFor();
        await page
          .getByRole("status")
          .filter({ hasText: "The saved file changed." })
          .waitFor({ state: "detached" });
      });
    },
  );

  it("saves a number scrubbed with Alt-drag", { timeout }, async () => {
    await withProject("Scrub", async (page, id) => {
      await openFile(page, "src/main.js");
      const fov = page.locator(".cm-scrub-number", { hasText: /^70$/ });
      const box = await fov.boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await page.mouse.move(x, y);
      await page.keyboard.down("Alt");
      await page.mouse.move(x + 1, y);
      await page.mouse.down();
      await page.mouse.move(x + 21, y, { steps: 5 });
      await page.mouse.move(x + 41, y, { steps: 5 });
      await screenshot(page, "code-scrub");
      await page.mouse.up();
      await page.keyboard.up("Alt");

      await waitForDisk(id, "src/main.js", (text) => text.includes("PerspectiveCamera(80, "));
      await header(page)
        .filter({ hasText: /^src\/main\.js$/ })
        .waitFor();
      assert.match(await page.locator(".cm-content").innerText(), /PerspectiveCamera\(80, /);
    });
  });

  it("opens, edits and saves files named like an object's own members", { timeout }, async () => {
    const names = ["constructor", "toString", "valueOf", "__proto__"];
    const id = await createProject("Built-in names");
    for (const path of names)
      await servers.agent.call(`/projects/${id}/file`, {
        method: "PUT",
        body: JSON.stringify({ path, content: `// ${path}\nexport const size = 5;\n` }),
      });
    const { page, close } = await openProject(id);
    try {
      for (const path of names) {
        await openFile(page, path);
        await page.locator(".cm-line", { hasText: `// ${path}` }).waitFor();
        assert.equal(await header(page).innerText(), path);
        assert.equal(await page.getByRole("button", { name: /^Save / }).isDisabled(), true);
      }
      assert.equal(await page.getByText("The saved file changed.").count(), 0);

      for (const path of ["constructor", "__proto__"]) {
        await openFile(page, path);
        await typeAtEndOf(page, "export const size = 5;", " // edited");
        await header(page)
          .filter({ hasText: `${path} (unsaved)` })
          .waitFor();
        await page.getByRole("button", { name: `${path} •`, exact: true }).waitFor();
        await page.keyboard.press("Control+s");
        await header(page)
          .filter({ hasText: new RegExp(`^${path}$`) })
          .waitFor();
        assert.equal(await diskText(id, path), `// ${path}\nexport const size = 5; // edited\n`);
      }
      await screenshot(page, "code-built-in-names");
      for (const path of ["toString", "valueOf"])
        assert.equal(await diskText(id, path), `// ${path}\nexport const size = 5;\n`);
    } finally {
      await close();
    }
  });
});
