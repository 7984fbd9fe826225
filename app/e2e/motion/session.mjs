// The motion editor's suites: a project opened in Animate mode with the fake shell and the stand-in
// agent, its take on the agent's disk, and the project's own preview as the editor's viewport.
import assert from "node:assert/strict";
import { readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { addFakeShell, eventually, launchBrowser, screenshot } from "../support/index.mjs";

export const TAKE = "film.motion.json";

/** A scene of one cube that already has its animation identity, "cube". */
export const cubeScene = `export default function App() {
  return (
    <group name="Stage">
      <mesh motionId="cube" name="Cube" position={[0, 1.2, -1]}>
        <boxGeometry args={[0.3, 0.3, 0.3]} />
      </mesh>
    </group>
  );
}
`;
const viewport = { width: 1440, height: 1000 };

export function motionSession(servers) {
  const projectFile = (id, path) => join(servers.agent.projectsDir, id, path);

  async function createProject(name) {
    const project = await servers.agent.call("/projects", {
      method: "POST",
      body: JSON.stringify({ name, template: "react-xr-developer" }),
    });
    return project.id;
  }

  async function saveTake(id, document) {
    await servers.agent.call(`/projects/${id}/authoring/operations`, {
      method: "POST",
      body: JSON.stringify({ version: 1, actor: "setup", requestId: `setup-${id}`, path: TAKE, document }),
    });
  }

  /**
   * Opens a new project's animation workspace; `scene` replaces its App.jsx, `take` is saved first,
   * and page errors matching `ignore` are not counted.
   */
  async function withAnimation(name, body, { scene, take, ignore } = {}) {
    const id = await createProject(name);
    if (scene !== undefined) await writeFile(projectFile(id, "App.jsx"), scene);
    if (take !== undefined) await saveTake(id, take);
    const browser = await launchBrowser({ viewport });
    await addFakeShell(browser.context, { sidecar: servers.agent.sidecar });
    const page = await browser.context.newPage();
    const pageErrors = [];
    page.on("pageerror", (error) => {
      if (!ignore?.test(String(error))) pageErrors.push(error);
    });
    try {
      await page.goto(`${servers.server.origin}/projects/${id}`);
      await page.getByText("Starting the agent…").waitFor({ state: "detached" });
      await page.getByRole("button", { name: "Animate", exact: true }).click();
      await page.getByRole("group", { name: "Animation workspace" }).waitFor();
      await body(page, id);
    } catch (error) {
      await screenshot(page, `motion-failure-${name}`);
      throw error;
    } finally {
      await browser.close();
    }
    assert.deepEqual(pageErrors.map(String), []);
  }

  return {
    createProject,
    withAnimation,
    readProjectFile: (id, path) => readFile(projectFile(id, path), "utf8"),
    takeOnDisk: async (id) => JSON.parse(await readFile(projectFile(id, TAKE), "utf8")),
  };
}

export async function setLength(page, frames) {
  const field = page.getByRole("spinbutton", { name: "Take length" });
  await field.fill(String(frames));
  await field.press("Enter");
}

/** Waits until the assertions in `check` hold. */
export const until = (check, what = "the expected state") =>
  eventually(
    () =>
      Promise.resolve()
        .then(check)
        .then(
          () => true,
          () => false,
        ),
    what,
  );

// The preview frame and what its motion layer shows.

const frameElement = (page) => page.locator('iframe[title="preview"]');

/** The preview frame's content once its page has loaded and the editor has reached it. */
export async function previewFrame(page) {
  await frameElement(page).waitFor();
  const frame = await (await frameElement(page).elementHandle()).contentFrame();
  await frame.locator("body[data-ready=true]").waitFor();
  await frame.locator("#motion-layer[data-boxes]").waitFor({ state: "attached" });
  return frame;
}

/** A data attribute of the motion layer, read as JSON (null when empty). */
export async function layerData(frame, name) {
  const text = await frame.locator("#motion-layer").getAttribute(`data-${name}`);
  return text ? JSON.parse(text) : null;
}

export async function objectPoint(frame, name) {
  let found;
  await until(async () => {
    found = (await layerData(frame, "boxes")).find((box) => box.name === name);
    assert.ok(found, `${name} is drawn`);
  }, `${name} drawn in the preview`);
  return found;
}

/** A page point for a point of the frame's own view. */
export async function pagePoint(page, point) {
  const box = await frameElement(page).boundingBox();
  return { x: box.x + point.x, y: box.y + point.y };
}

export async function dragInFrame(page, from, by) {
  const start = await pagePoint(page, from);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x + by.x, start.y + by.y, { steps: 6 });
  await page.mouse.up();
}
