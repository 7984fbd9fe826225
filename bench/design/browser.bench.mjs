// The designer in Chromium on the built page with the stand-in agent and its preview: a label typed
// in the inspector until the preview frame shows it (target under 300 ms), and the parts tree of a
// 1,000-part interface drawn when the interface is shown (target under 50 ms, to the next frame;
// the tree draws the rows in view and a margin, the rest as space). Each on a project of its own, so the large scene's reloads do not weigh on the label's
// figure. Reports and exits 0 whatever the figures.   DESIGN_BROWSER_ROUNDS (10)
import {
  createProject,
  openPage,
  reportTimes,
  requireBuiltPage,
  startPageServer,
  pageDir,
} from "../page/measure.mjs";
import { startStandinAgent } from "../../app/e2e/support/index.mjs";
import { machineNote } from "../support/figures.mjs";

const rounds = Number(process.env.DESIGN_BROWSER_ROUNDS ?? 10);
const partCount = 1000;

const small = `      <Panel title="Small" position={[-0.5, 1.6, -0.6]} width={0.3}>
        <Button label="Edit me" />
      </Panel>`;
const large = `      <Panel title="Large" position={[0.5, 1.6, -0.6]} width={0.6}>
${Array.from({ length: partCount - 1 }, (_, i) => `        <Button label="B${i}" />`).join("\n")}
      </Panel>`;
const scene = (panels) => `import { Panel, Button } from "./ui/components/index.jsx";

export default function App() {
  return (
    <group name="Stage">
${panels.join("\n")}
    </group>
  );
}
`;

requireBuiltPage();
const server = await startPageServer(pageDir);
const agent = await startStandinAgent({ pageOrigin: server.origin, speed: 50 });

/** A project with the kit and `App.jsx`, opened in a fresh browser with Design on. */
async function openDesign(name, content) {
  const id = await createProject(agent, name);
  await agent.call(`/projects/${id}/ui/kit`, { method: "POST", body: "{}" });
  await agent.call(`/projects/${id}/file`, {
    method: "PUT",
    body: JSON.stringify({ path: "App.jsx", content }),
  });
  const opened = await openPage(server, agent, `/projects/${id}`);
  const { page } = opened;
  await page.getByText("Starting the agent…").waitFor({ state: "detached", timeout: 30_000 });
  await page.getByRole("button", { name: "Design", exact: true }).click();
  await page.getByRole("heading", { name: "Design", exact: true }).waitFor({ timeout: 60_000 });
  const frameElement = page.locator('iframe[title="preview"]');
  await frameElement.waitFor({ timeout: 60_000 });
  const frame = await (await frameElement.elementHandle()).contentFrame();
  await frame.locator("body[data-ready=true]").waitFor({ timeout: 60_000 });
  return { ...opened, frame };
}

let opened;
try {
  console.log(machineNote());

  // An inspector change: the label typed and entered, until the preview frame shows it.
  opened = await openDesign("Label bench", scene([small]));
  await opened.frame.locator("[data-part]", { hasText: "Edit me" }).last().click();
  const label = opened.page.locator("aside").getByRole("textbox", { name: "Label", exact: true });
  await label.waitFor({ timeout: 15_000 });
  const changeTimes = [];
  for (let round = 0; round < rounds; round++) {
    const text = `Edited ${round}`;
    await label.fill(text);
    const start = performance.now();
    await label.press("Enter");
    await opened.frame.waitForFunction(
      (wanted) => [...document.querySelectorAll("[data-part]")].some((part) => part.textContent === wanted),
      text,
      { polling: "raf", timeout: 30_000 },
    );
    changeTimes.push(performance.now() - start);
  }
  await opened.close();

  // The parts tree: from the click on the large interface to its rows drawn (more than the small
  // interface's two: the third row is the large one's).
  opened = await openDesign("Tree bench", scene([small, large]));
  const { page } = opened;
  const treeTimes = [];
  for (let round = 0; round < rounds; round++) {
    await page.getByRole("button", { name: "Small", exact: true }).click();
    await page.waitForFunction(() => document.querySelectorAll('[role="treeitem"]').length === 2);
    treeTimes.push(
      await page.evaluate(async () => {
        const button = [...document.querySelectorAll("button[aria-pressed]")].find(
          (b) => b.textContent === "Large",
        );
        const start = performance.now();
        button.click();
        const reached = await window.__benchUntil(
          () => document.querySelector('[role="treeitem"][data-part-index="2"]') !== null,
          start,
        );
        return reached.frame;
      }),
    );
  }

  reportTimes("inspector label change until the preview shows it", changeTimes, 300);
  console.log("  (timed from Node: one browser round trip is included)");
  reportTimes(`parts tree of ${partCount} parts drawn, to the next frame`, treeTimes, 50);
} finally {
  await opened?.close();
  await agent.close();
  await server.close();
}
