import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UiEdit, UiEditAnswer, UiElement } from "../../../src/agent";
import { outside } from "../../../src/agent/outside";
import {
  refusedUndoMessage,
  UiDesignerStore,
  type DesignerApi,
  type DesignerHooks,
} from "../../../src/preview/design/designerStore";

const file = "src/App.jsx";
const panelUse = "src/App.jsx:3:5-9:12";
const buttonUse = "src/App.jsx:5:7-5:40";

const panel: UiElement = {
  source: panelUse,
  signature: "Panel&title=Settings",
  code: "<Panel />",
  kind: "Panel",
  props: [{ name: "position", value: [0, 1.3, -0.6], literal: true, code: "position={[0, 1.3, -0.6]}" }],
  movable: true,
  container: true,
};

interface EditCall {
  edit: UiEdit;
  draft: boolean;
  resolve: (answer: UiEditAnswer) => void;
  reject: (error: Error) => void;
}

/** A project file the fake agent edits: each edit appends a mark, so every text differs. */
function fakeAgent() {
  let text = "v0";
  const calls: EditCall[] = [];
  const writes: { path: string; content: string; base: string }[] = [];
  let auto = true;
  const api: DesignerApi = {
    edit: (_id, _source, _signature, edit, draft) =>
      new Promise((resolve, reject) => {
        const call = { edit, draft, resolve, reject };
        calls.push(call);
        if (auto) answer(call);
      }),
    setTheme: async () => ({ event: { filePath: "lib/theme.js", code: "t1", before: "t0" } }),
    writeFile: async (_id, path, content, expected) => {
      writes.push({ path, content, base: expected.content });
      if (expected.content !== text) throw new Error("file_changed");
      text = content;
    },
  };
  function answer(call: EditCall, same = false) {
    const before = text;
    if (!same) text = `${text}+${calls.indexOf(call)}`;
    call.resolve({
      event: { filePath: file, code: text, before },
      selection: { source: panelUse, signature: "s2" },
    });
  }
  return {
    api,
    calls,
    writes,
    text: () => text,
    setText: (next: string) => (text = next),
    manual: () => (auto = false),
    answer,
  };
}

type Agent = ReturnType<typeof fakeAgent>;

function designer(agent: Agent, running = false) {
  const posts: { op: string; fields: Record<string, unknown> }[] = [];
  const fragments: [string, string][] = [];
  const hooks: DesignerHooks = {
    projectId: "p1",
    running,
    api: agent.api,
    post: (op, fields = {}) => posts.push({ op, fields }),
    onFragment: (path, code) => fragments.push([path, code]),
    onCodeChanged: () => {},
    onThemeChanged: () => {},
  };
  const store = new UiDesignerStore(hooks);
  const receive = (op: string, fields: Record<string, unknown>) =>
    store.receive({ op, fields: outside(fields) });
  const ops = () => posts.map((post) => post.op);
  return { store, hooks, posts, ops, fragments, receive };
}

const tree = [
  { id: "n1", use: panelUse, signature: "s1", kind: "Panel", name: "panel settings" },
  { id: "n2", parent: "n1", use: buttonUse, signature: "b1", kind: "Button" },
  { id: "n3", use: "src/App.jsx:20:1-22:1", signature: "s3", kind: "Panel", name: "panel other" },
];

const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("syncing with the preview", () => {
  it("enabling, polling and disabling send the ops in order", async () => {
    const { store, ops, posts, receive } = designer(fakeAgent());
    store.enable();
    expect(ops()).toEqual(["ui-mode", "ui-focus", "ui-tree"]);
    receive("ui-tree", { nodes: tree });
    expect(posts.at(-1)).toEqual({ op: "ui-focus", fields: { use: panelUse } });
    store.pick(store.snapshot().nodes![1]);
    posts.length = 0;
    await vi.advanceTimersByTimeAsync(1000);
    expect(posts.filter((post) => post.op !== "ui-measure")).toEqual([
      { op: "ui-tree", fields: {} },
      { op: "ui-select", fields: { use: buttonUse, id: "n2" } },
    ]);
    posts.length = 0;
    store.disable();
    expect(posts).toEqual([
      { op: "ui-focus", fields: { use: null } },
      { op: "ui-mode", fields: { enabled: false } },
    ]);
    await vi.advanceTimersByTimeAsync(5000);
    expect(posts).toHaveLength(2);
  });

  it("an unchanged tree keeps the same list; a changed one is measured 700 ms later", async () => {
    const { store, posts, receive } = designer(fakeAgent());
    store.enable();
    receive("ui-tree", { nodes: tree });
    const first = store.snapshot().nodes;
    receive("ui-tree", { nodes: structuredClone(tree) });
    expect(store.snapshot().nodes).toBe(first);
    await vi.advanceTimersByTimeAsync(699);
    expect(posts.some((post) => post.op === "ui-measure")).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(posts.filter((post) => post.op === "ui-measure")).toEqual([
      { op: "ui-measure", fields: { use: panelUse } },
    ]);
  });

  it.each<[string, () => unknown]>([
    [
      "a node holding a cycle",
      () => {
        const node: Record<string, unknown> = { ...tree[0] };
        node.self = node;
        return [node, tree[1], tree[2]];
      },
    ],
    ["a node holding a BigInt", () => [{ ...tree[0], size: 3n }, tree[1], tree[2]]],
    ["a node whose name is a BigInt", () => [{ ...tree[0], name: 3n }, tree[1], tree[2]]],
    ["nodes that are no list", () => ({ n1: tree[0] })],
  ])("a tree with %s is read by type and polled on", (_case, nodes) => {
    const { store, receive } = designer(fakeAgent());
    store.enable();
    expect(() => receive("ui-tree", { nodes: nodes() })).not.toThrow();
    const first = store.snapshot().nodes;
    expect(first?.every((node) => typeof node.id === "string" && typeof node.use === "string")).toBe(true);
    expect(() => receive("ui-tree", { nodes: nodes() })).not.toThrow();
    expect(store.snapshot().nodes).toBe(first);
    receive("ui-tree", { nodes: tree });
    expect(store.snapshot().nodes?.map((node) => node.id)).toEqual(["n1", "n2", "n3"]);
  });

  it("a late measurement of another interface is kept but shown only while that one is focused", () => {
    const { store, receive } = designer(fakeAgent());
    store.enable();
    receive("ui-tree", { nodes: tree });
    const measure = { distance: 0.6, elevation: 0, size: [0.3, 0.2], labels: [], targets: [] };
    receive("ui-measure", { use: tree[2].use, measure });
    expect(store.snapshot().measure).toBeNull();
    store.show(store.snapshot().interfaces[1]);
    expect(store.snapshot().measure?.distance).toBe(0.6);
    receive("ui-measure", { use: tree[2].use, measure: { ...measure, distance: Number.NaN } });
    expect(store.snapshot().measure).toBeNull();
  });

  it("a ui-selection without a signature clears the selection and the error", () => {
    const { store, receive } = designer(fakeAgent());
    store.enable();
    receive("ui-selection", { selected: { use: buttonUse, signature: "b1", id: "n2" } });
    expect(store.snapshot().selected).toEqual({ source: buttonUse, signature: "b1", id: "n2" });
    receive("ui-selection", { selected: { use: buttonUse, id: "n2" } });
    expect(store.snapshot().selected).toBeNull();
  });

  it("the focus follows the selected part up a parent cycle without hanging", () => {
    const { store, receive } = designer(fakeAgent());
    store.enable();
    receive("ui-tree", {
      nodes: [
        { id: "a", parent: "b", use: "x:1:1-1:2", signature: "s" },
        { id: "b", parent: "a", use: "x:2:1-2:2" },
      ],
    });
    receive("ui-selection", { selected: { use: "x:1:1-1:2", signature: "s", id: "a" } });
    expect(store.snapshot().interfaces).toEqual([]);
    expect(store.snapshot().focus?.id).toBeDefined();
  });
});

describe("edits and undo", () => {
  it("an edit whose text is unchanged adds no undo step; the 51st drops the oldest", async () => {
    const agent = fakeAgent();
    const { store } = designer(agent);
    store.setElement(panel);
    agent.manual();
    store.apply({ op: "set", name: "title", value: "Same" });
    agent.answer(agent.calls[0], true);
    await settle();
    expect(store.snapshot().undo).toHaveLength(0);
    for (let i = 0; i < 51; i++) {
      store.apply({ op: "set", name: "title", value: `T${i}` });
      agent.answer(agent.calls.at(-1)!);
      await settle();
    }
    const { undo } = store.snapshot();
    expect(undo).toHaveLength(50);
    expect(undo[0].before).not.toBe("v0");
  });

  it("hands the file on, selects where the part now stands, and undo and redo write with the base", async () => {
    const agent = fakeAgent();
    const { store, fragments, posts } = designer(agent);
    store.setElement(panel);
    store.apply({ op: "set", name: "title", value: "New" });
    await settle();
    expect(fragments.at(-1)).toEqual([file, agent.text()]);
    expect(store.snapshot().selected).toEqual({ source: panelUse, signature: "s2" });
    expect(posts.at(-1)).toEqual({ op: "ui-select", fields: { use: panelUse } });
    const after = agent.text();
    store.undoLast();
    await settle();
    expect(agent.writes.at(-1)).toEqual({ path: file, content: "v0", base: after });
    expect(store.snapshot()).toMatchObject({ selected: null, undo: [], error: null });
    store.redoLast();
    await settle();
    expect(agent.text()).toBe(after);
    expect(store.snapshot().undo).toHaveLength(1);
  });

  it("undo after the file changed elsewhere is refused and empties both lists", async () => {
    const agent = fakeAgent();
    const { store } = designer(agent);
    store.setElement(panel);
    store.apply({ op: "remove" });
    await settle();
    agent.setText("saved from the code editor");
    store.undoLast();
    await settle();
    expect(store.snapshot()).toMatchObject({ error: refusedUndoMessage, undo: [], redo: [] });
    expect(agent.text()).toBe("saved from the code editor");
  });

  it("refuses edits while an agent run works", async () => {
    const agent = fakeAgent();
    const { store } = designer(agent, true);
    store.setElement(panel);
    store.apply({ op: "remove" });
    store.dragStart();
    await settle();
    expect(agent.calls).toHaveLength(0);
    expect(store.snapshot().locked).toBe(true);
  });
});

describe("drag edits", () => {
  it("ten moves against a slow agent send fewer drafts, one final edit, and one undo", async () => {
    const agent = fakeAgent();
    const { store, posts } = designer(agent);
    store.setElement(panel);
    agent.manual();
    store.dragStart();
    expect(posts.at(-1)).toEqual({ op: "ui-hold", fields: { hold: true } });
    for (let i = 1; i <= 10; i++) {
      store.dragTo({ width: 0.3 + i / 100 });
      if (i % 4 === 0) {
        agent.answer(agent.calls.at(-1)!);
        await settle();
      }
    }
    store.dragEnd({ width: 0.5 });
    for (let guard = 0; guard < 10; guard++) {
      const open = agent.calls.at(-1)!;
      agent.answer(open);
      await settle();
      if (!open.draft) break;
    }
    const drafts = agent.calls.filter((call) => call.draft);
    const finals = agent.calls.filter((call) => !call.draft);
    expect(drafts.length).toBeLessThan(10);
    expect(finals.map((call) => call.edit)).toEqual([{ op: "props", values: { width: 0.5 } }]);
    expect(store.snapshot().undo).toHaveLength(1);
    agent.manual();
    store.undoLast();
    await settle();
    expect(agent.text()).toBe("v0");
    await vi.advanceTimersByTimeAsync(600);
    expect(posts.at(-1)).toEqual({ op: "ui-hold", fields: { hold: false } });
  });

  it("a failed draft drops the drag and says why", async () => {
    const agent = fakeAgent();
    const { store } = designer(agent);
    store.setElement(panel);
    agent.manual();
    store.dragStart();
    store.dragTo({ width: 0.4 });
    agent.calls[0].reject(new Error("no such element"));
    await settle();
    store.dragEnd({ width: 0.5 });
    await settle();
    expect(agent.calls).toHaveLength(1);
    expect(store.snapshot().error).toBe("no such element");
  });
});

describe("keys", () => {
  function press(key: string, init: KeyboardEventInit = {}, target: EventTarget = document.body) {
    const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
    Object.defineProperty(event, "target", { value: target });
    return event;
  }

  it.each<[string, UiElement["props"], KeyboardEventInit, unknown]>([
    ["Right moves a literal position 1 cm", panel.props, {}, [0.01, 1.3, -0.6]],
    ["Shift+Up moves 5 cm from the default", [], { shiftKey: true }, [0, 1.35, -0.6]],
    [
      "a position set by code stays",
      [{ name: "position", value: null, literal: false, code: "position={spot}" }],
      {},
      undefined,
    ],
  ])("%s", async (_name, props, init, expected) => {
    const agent = fakeAgent();
    const { store } = designer(agent);
    store.enable();
    store.setElement({ ...panel, props });
    const key = init.shiftKey ? "ArrowUp" : "ArrowRight";
    store.handleKey(press(key, init));
    await settle();
    expect(agent.calls[0]?.edit).toEqual(
      expected === undefined ? undefined : { op: "set", name: "position", value: expected },
    );
  });

  it("keys typed in fields or the code editor are left alone", () => {
    const agent = fakeAgent();
    const { store } = designer(agent);
    store.enable();
    store.setElement(panel);
    const input = document.createElement("input");
    const editor = document.createElement("div");
    editor.className = "cm-editor";
    const line = document.createElement("div");
    editor.append(line);
    for (const target of [input, line]) {
      expect(store.handleKey(press("Delete", {}, target))).toBe(false);
      expect(store.handleKey(press("z", { ctrlKey: true }, target))).toBe(false);
    }
    expect(store.handleKey(press("Delete"))).toBe(true);
    expect(agent.calls.map((call) => call.edit)).toEqual([{ op: "remove" }]);
  });

  it("Escape clears the selection; Delete needs a movable part", async () => {
    const agent = fakeAgent();
    const { store, posts, receive } = designer(agent);
    store.enable();
    receive("ui-selection", { selected: { use: buttonUse, signature: "b1" } });
    store.setElement({ ...panel, movable: false });
    expect(store.handleKey(press("Delete"))).toBe(false);
    expect(store.handleKey(press("Escape"))).toBe(true);
    expect(store.snapshot().selected).toBeNull();
    expect(posts.at(-1)).toEqual({ op: "ui-select", fields: { use: null } });
  });
});
