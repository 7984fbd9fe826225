// The designer's endpoints over a project's JSX: reading a part, the seven edits, the theme, the
// kit and the exports; stale places and non-literal values are refused.
import assert from "node:assert/strict";
import { readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, test } from "node:test";
import { kitElementsOf } from "../agent/ui.ts";
import { signatureOf, sourceOf } from "../lib/ui-jsx.ts";
import { agentForFile } from "./helpers.ts";

const agent = agentForFile();

const SCENE = `import { Panel, Row, Button, Label } from "./ui/components/index.jsx";
import { theme } from "./lib/theme.js";

export default function App() {
  return (
    <Panel title="Settings" position={[0, 1.3, -0.6]} width={spot}>
      <Label text="Hello" size={0.012} />
      <Row gap={0.01}>
        <Button label="Go" color={theme.accent} />
        <Button label="Stop" />
      </Row>
    </Panel>
  );
}
`;

async function project(scene = SCENE) {
  const answer = await agent.call("POST", "/projects", { name: "Design", template: "react-xr-developer" });
  const id = answer.body.id as string;
  const kit = await agent.call("POST", `/projects/${id}/ui/kit`, {});
  assert.equal(kit.status, 200);
  const dir = join(agent.projectsDir, id);
  await writeFile(join(dir, "App.jsx"), scene);
  return { id, dir, read: () => readFile(join(dir, "App.jsx"), "utf8") };
}

/** The place and signature of the n-th kit part of that kind. */
function part(code: string, kind: string, n = 0) {
  const element = kitElementsOf(code).filter(
    (entry) => (entry.openingElement as { name: { name: string } }).name.name === kind,
  )[n];
  return { source: sourceOf("App.jsx", element), signature: signatureOf(code, element) };
}

const query = (at: { source: string; signature: string }) =>
  `source=${encodeURIComponent(at.source)}&signature=${encodeURIComponent(at.signature)}`;

describe("reading a part", () => {
  test("answers every member, with literals, tokens and code told apart", async () => {
    const { id } = await project();
    const at = part(SCENE, "Panel");
    assert.match(at.signature, /&.*=.*\+/);
    const answer = await agent.call("GET", `/projects/${id}/ui/element?${query(at)}`);
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
    assert.equal(answer.body.kind, "Panel");
    assert.equal(answer.body.movable, false);
    assert.equal(answer.body.container, true);
    assert.deepEqual(
      answer.body.props.find((prop: { name: string }) => prop.name === "width"),
      {
        name: "width",
        value: null,
        literal: false,
        code: "width={spot}",
      },
    );
    const go = await agent.call("GET", `/projects/${id}/ui/element?${query(part(SCENE, "Button"))}`);
    assert.equal(go.body.props[1].token, "accent");
    assert.equal(go.body.movable, true);
  });

  test("a stale signature or a place that names no part answers 409 with a text", async () => {
    const { id } = await project();
    const at = part(SCENE, "Button");
    for (const stale of [
      { ...at, signature: `${at.signature}x` },
      { source: "App.jsx:2:1-2:5", signature: at.signature },
    ]) {
      const answer = await agent.call("GET", `/projects/${id}/ui/element?${query(stale)}`);
      assert.equal(answer.status, 409);
      assert.match(
        answer.body.error ?? answer.body.message ?? JSON.stringify(answer.body),
        /Select it again/,
      );
    }
  });
});

describe("edits", () => {
  const cases: [string, () => { at: ReturnType<typeof part>; edit: unknown }, (code: string) => void][] = [
    [
      "set a text",
      () => ({ at: part(SCENE, "Button"), edit: { op: "set", name: "label", value: "Start" } }),
      (code) => assert.match(code, /<Button label="Start" color=\{theme.accent\} \/>/),
    ],
    [
      "set a text with quotes stays a literal",
      () => ({ at: part(SCENE, "Button"), edit: { op: "set", name: "label", value: 'say "hi" {x}' } }),
      (code) => assert.ok(code.includes('label={"say \\"hi\\" {x}"}')),
    ],
    [
      "remove a prop",
      () => ({ at: part(SCENE, "Row"), edit: { op: "set", name: "gap", value: null } }),
      (code) => assert.ok(code.includes("<Row>")),
    ],
    [
      "a theme colour",
      () => ({
        at: part(SCENE, "Button", 1),
        edit: { op: "set", name: "color", value: { token: "surface" } },
      }),
      (code) => assert.ok(code.includes('<Button label="Stop" color={theme.surface} />')),
    ],
    [
      "several props",
      () => ({ at: part(SCENE, "Label"), edit: { op: "props", values: { size: 0.02, weight: 700 } } }),
      (code) => assert.ok(code.includes('<Label text="Hello" size={0.02} weight={700} />')),
    ],
    [
      "move forward",
      () => ({ at: part(SCENE, "Button"), edit: { op: "move", by: 1 } }),
      (code) => assert.ok(code.indexOf('label="Stop"') < code.indexOf('label="Go"')),
    ],
    [
      "duplicate",
      () => ({ at: part(SCENE, "Label"), edit: { op: "duplicate" } }),
      (code) => assert.equal(code.split('<Label text="Hello"').length, 3),
    ],
    [
      "remove",
      () => ({ at: part(SCENE, "Label"), edit: { op: "remove" } }),
      (code) => assert.ok(!code.includes("<Label") && !code.includes("\n      \n")),
    ],
    [
      "insert inside",
      () => ({ at: part(SCENE, "Row"), edit: { op: "insert", kind: "Toggle", where: "inside" } }),
      (code) => assert.match(code, /<Button label="Stop" \/>\n {8}<Toggle label="Toggle" \/>\n {6}<\/Row>/),
    ],
    [
      "insert imports the kind",
      () => ({ at: part(SCENE, "Label"), edit: { op: "insert", kind: "Slider", where: "after" } }),
      (code) => assert.match(code, /^import \{ Slider \} from "\.\/ui\/components\/index\.jsx";/),
    ],
    [
      "place inside another container",
      () => ({
        at: part(SCENE, "Label"),
        edit: { op: "place", target: part(SCENE, "Row"), where: "inside" },
      }),
      (code) => assert.ok(code.indexOf("<Label") > code.indexOf("<Row")),
    ],
  ];
  for (const [name, make, check] of cases) {
    test(name, async () => {
      const { id, read } = await project();
      const { at, edit } = make();
      const answer = await agent.call("POST", `/projects/${id}/ui/edit`, { ...at, edit, draft: false });
      assert.equal(answer.status, 200, JSON.stringify(answer.body));
      const code = await read();
      assert.equal(answer.body.event.code, code);
      assert.equal(answer.body.event.before, SCENE);
      assert.equal(answer.body.event.filePath, "App.jsx");
      check(code);
      if (answer.body.selection) {
        const again = await agent.call("GET", `/projects/${id}/ui/element?${query(answer.body.selection)}`);
        assert.equal(again.status, 200, `${name}: the answered selection names the part`);
      }
    });
  }

  test("values that are not literals, unknown tokens and kinds outside the kit answer 400", async () => {
    const { id, read } = await project();
    const at = part(SCENE, "Button");
    for (const edit of [
      { op: "set", name: "label", value: { code: "alert(1)" } },
      { op: "set", name: "label", value: [1, { a: 1 }] },
      { op: "set", name: "color", value: { token: "accent}; alert(1); {" } },
      { op: "set", name: "onPress={evil} x", value: 1 },
      { op: "props", values: { label: [[1]] } },
      { op: "insert", kind: "script", where: "after" },
      { op: "explode" },
    ]) {
      const answer = await agent.call("POST", `/projects/${id}/ui/edit`, { ...at, edit });
      assert.equal(answer.status, 400, JSON.stringify(edit));
    }
    assert.equal(await read(), SCENE);
  });

  test("an edit computed on a stale base answers 409 file_changed and keeps the file", async () => {
    const { id, dir, read } = await project();
    const at = part(SCENE, "Button");
    const first = await agent.call("POST", `/projects/${id}/ui/edit`, {
      ...at,
      edit: { op: "set", name: "label", value: "A" },
    });
    assert.equal(first.status, 200);
    const second = await agent.call("POST", `/projects/${id}/ui/edit`, {
      ...at,
      edit: { op: "set", name: "label", value: "B" },
    });
    assert.equal(second.status, 409);
    assert.match(await read(), /label="A"/);
    await writeFile(join(dir, "App.jsx"), SCENE);
  });
});

describe("theme, kit and export", () => {
  test("the theme is read and one entry set; only literals are written", async () => {
    const { id } = await project();
    const theme = await agent.call("GET", `/projects/${id}/ui/theme`);
    assert.deepEqual(theme.body.theme[0], {
      name: "surface",
      kind: "color",
      value: "#1b2130",
      note: "panel background",
    });
    const set = await agent.call("POST", `/projects/${id}/ui/theme`, { name: "radius", value: 0.02 });
    assert.equal(set.status, 200);
    assert.equal(set.body.event.filePath, "lib/theme.js");
    assert.match(set.body.event.code, /radius: 0\.02, \/\/ corner radius/);
    for (const body of [
      { name: "radius", value: { x: 1 } },
      { name: "nothing", value: 1 },
    ]) {
      assert.equal((await agent.call("POST", `/projects/${id}/ui/theme`, body)).status, 400);
    }
  });

  test("adding the kit twice writes nothing the second time", async () => {
    const { id } = await project();
    const again = await agent.call("POST", `/projects/${id}/ui/kit`, {});
    assert.deepEqual(again.body, { events: [] });
  });

  test("a panel exports for the three targets, with notes", async () => {
    const { id } = await project();
    const at = part(SCENE, "Panel");
    for (const [target, files] of [
      ["swiftui", ["SettingsView.swift"]],
      ["unity", ["SettingsView.uxml", "SettingsView.uss"]],
      ["glasses", ["SettingsView.tsx"]],
    ] as const) {
      const answer = await agent.call("GET", `/projects/${id}/ui/export?${query(at)}&target=${target}`);
      assert.equal(answer.status, 200, JSON.stringify(answer.body));
      assert.deepEqual(
        answer.body.files.map((file: { name: string }) => file.name),
        files,
      );
      assert.ok(answer.body.files[0].code.includes("Go"));
      assert.ok(answer.body.notes.length > 0);
    }
    const button = await agent.call(
      "GET",
      `/projects/${id}/ui/export?${query(part(SCENE, "Button"))}&target=unity`,
    );
    assert.equal(button.status, 400);
  });
});
