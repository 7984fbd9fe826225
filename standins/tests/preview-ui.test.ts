// The designer's side of the preview: the kit laid out with its defaults and measured from the
// emulated eyes, the page's files, and the runs that add a panel or fix its comfort.
import assert from "node:assert/strict";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, test } from "node:test";
import { uiScriptOf, withComfortFixes, withPanel } from "../agent/runs/ui-scripts.ts";
import { nextVersion } from "../preview/ui-files.ts";
import { measureInterface, uiPartsFromJsx } from "../preview/ui-layout.ts";
import { agentForFile } from "./helpers.ts";

const agent = agentForFile();

const SCENE = `import { Panel, Row, Button, Label } from "./ui/components/index.jsx";
export default function App() {
  return (
    <group name="Stage">
      <Panel title="Settings" position={[0, 1.6, -0.6]}>
        <Label text="Volume" size={0.012} />
        <Row gap={0.01}>
          <Button label="Go" />
          <Button label="Stop" width={0.02} />
        </Row>
      </Panel>
    </group>
  );
}
`;

describe("the kit's layout", () => {
  test("parts get their parents, names and the kit's default sizes", () => {
    const parts = uiPartsFromJsx("App.jsx", SCENE);
    assert.deepEqual(
      parts.map((part) => [part.id, part.parent, part.kind, part.name]),
      [
        ["ui-1", undefined, "Panel", "panel Settings"],
        ["ui-2", "ui-1", "Label", "label Volume"],
        ["ui-3", "ui-1", "Row", undefined],
        ["ui-4", "ui-3", "Button", "button Go"],
        ["ui-5", "ui-3", "Button", "button Stop"],
      ],
    );
    const [panel, , row, go, stop] = parts;
    assert.deepEqual([go.width, go.height], [0.13, 0.046]);
    assert.equal(stop.width, 0.02);
    assert.ok(Math.abs(row.width - (0.13 + 0.01 + 0.02)) < 1e-9);
    assert.ok(stop.x > go.x + go.width);
    assert.ok(panel.width >= row.width + 2 * 0.022 - 1e-9);
  });

  test("measured from the eyes: 0.6 m away, the 1.2 cm letters and the two buttons", () => {
    const parts = uiPartsFromJsx("App.jsx", SCENE);
    const measure = measureInterface(parts, parts[0]);
    assert.ok(Math.abs(measure.distance - 0.6) < 1e-9);
    assert.equal(measure.elevation, 0);
    assert.deepEqual(measure.labels, [{ size: 0.012, text: "Volume", use: parts[1].use, id: "ui-2" }]);
    assert.deepEqual(
      measure.targets.map((target) => [target.name, target.width]),
      [
        ["button Go", 0.13],
        ["button Stop", 0.02],
      ],
    );
  });

  test("the agent finds every part the preview lists by its use and signature", async () => {
    const created = await agent.call("POST", "/projects", { name: "Kit", template: "react-xr-developer" });
    const id = created.body.id as string;
    await agent.call("POST", `/projects/${id}/ui/kit`, {});
    await writeFile(join(agent.projectsDir, id, "App.jsx"), SCENE);
    for (const part of uiPartsFromJsx("App.jsx", SCENE)) {
      const query = `source=${encodeURIComponent(part.use)}&signature=${encodeURIComponent(part.signature)}`;
      const answer = await agent.call("GET", `/projects/${id}/ui/element?${query}`);
      assert.equal(answer.status, 200, part.use);
      assert.equal(answer.body.kind, part.kind);
    }
  });

  test("the preview serves the layout and a version that follows the scene file", async () => {
    const created = await agent.call("POST", "/projects", { name: "Served", template: "react-xr-developer" });
    const id = created.body.id as string;
    const dir = join(agent.projectsDir, id);
    await writeFile(join(dir, "App.jsx"), SCENE);
    const url = (await agent.call("POST", `/projects/${id}/preview`, {})).body.url as string;
    const ui = await (await fetch(`${url}__quillmoor/ui.json`)).json();
    assert.equal(ui.parts.length, 5);
    assert.ok(ui.measures[ui.parts[0].use].distance > 0);
    const page = await (await fetch(url)).text();
    assert.match(page, /__quillmoor\/ui-design\.js/);
    assert.match(await (await fetch(`${url}__quillmoor/ui-design.js`)).text(), /ui-selection/);
    const before = await (await fetch(`${url}__quillmoor/version`)).text();
    // Asked for the version after the current one, the server answers once the file changes: the
    // headers come once it has looked and holds the request, the version once the file is written.
    const held = await fetch(`${url}__quillmoor/version?after=${before}`);
    await writeFile(join(dir, "App.jsx"), SCENE.replace("Volume", "Loudness"));
    const changed = await held.text();
    assert.notEqual(changed, before);
    assert.equal(await (await fetch(`${url}__quillmoor/version`)).text(), changed);
    // Asked after an older version, it answers at once.
    assert.equal(await (await fetch(`${url}__quillmoor/version?after=${before}`)).text(), changed);
    await agent.call("DELETE", `/projects/${id}/preview`);
  });

  test("a version is answered once the change has held, not while the file is being written", async () => {
    const reads = (...versions: string[]) => {
      let i = 0;
      return async () => versions[Math.min(i++, versions.length - 1)];
    };
    const open = { waitMs: 5_000, cancelled: () => false };
    // Truncated, then half-written, then whole: the whole file's version, not the empty one.
    assert.equal(await nextVersion(reads("a", "empty", "half", "whole"), "a", open), "whole");
    // Back to where the asker was before the write settled: still waiting for a change.
    assert.equal(await nextVersion(reads("a", "empty", "a", "b"), "a", open), "b");
    // Unchanged until the wait ends or the asker leaves: the version as it is.
    assert.equal(await nextVersion(reads("a"), "a", { waitMs: 60, cancelled: () => false }), "a");
    assert.equal(await nextVersion(reads("a", "b"), "a", { waitMs: 5_000, cancelled: () => true }), "a");
  });
});

describe("the designer's runs", () => {
  const ask = "Add a panel made with the UI kit in ui/components (Panel, Row) to the scene";
  const cases: [string, string, string | undefined][] = [
    ["the first-panel prompt", ask, "ui-panel"],
    ["its form for a project with the kit", ask.replace("ui/components", "the project's UI kit"), "ui-panel"],
    ["a text ask", "Make the smallest text on the Settings panel 0.014 m tall.", "ui-fix"],
    [
      "a fix-all ask",
      "Fix these problems with the Settings panel for a headset:\n- Move the Settings panel to about 0.6 m in front of the person.",
      "ui-fix",
    ],
    ["anything else", "Add a lantern", undefined],
  ];
  for (const [name, prompt, script] of cases) test(name, () => assert.equal(uiScriptOf(prompt), script));

  test("a first panel goes into the stage, imported from the kit, once", () => {
    const scene = SCENE.replace(/<Panel[\s\S]*<\/Panel>\n/, "").replace(/^import.*\n/, "");
    const once = withPanel(scene);
    assert.match(
      once,
      /^import \{ Panel, Row, Button, Label, Toggle \} from "\.\/ui\/components\/index\.jsx";/,
    );
    assert.ok(once.indexOf("<Panel") < once.indexOf("    </group>"));
    assert.equal(withPanel(once), once);
  });

  test("comfort asks fix the sizes they name and leave larger parts alone", () => {
    const text = withComfortFixes(
      SCENE,
      "App.jsx",
      "Make the smallest text on the Settings panel 0.014 m tall.",
    );
    assert.ok(text.includes('<Label text="Volume" size={0.014} />'));
    const controls = withComfortFixes(
      SCENE,
      "App.jsx",
      "Make the Stop control on the Settings panel at least 0.04 m on each side.",
    );
    assert.ok(controls.includes('<Button label="Stop" width={0.04} />'));
    assert.ok(controls.includes('<Button label="Go" />'));
  });
});
