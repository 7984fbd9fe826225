import { redo, undo } from "@codemirror/commands";
import { EditorState } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CodeEditor } from "../../src/code/CodeEditor";
import { EditorSessions, noteDocText } from "../../src/code/editorSessions";

afterEach(cleanup);

function mount(props: { path: string; value: string; sessions?: EditorSessions; onChange?: () => void }) {
  let view: EditorView | undefined;
  const onChange = props.onChange ?? vi.fn();
  const element = (value: string, path = props.path) => (
    <CodeEditor
      key={path}
      path={path}
      value={value}
      sessions={props.sessions}
      onChange={onChange}
      onCreateEditor={(created) => {
        view = created;
      }}
    />
  );
  const result = render(element(props.value));
  return {
    get view() {
      return view!;
    },
    onChange,
    rerender: (value: string, path?: string) => result.rerender(element(value, path)),
    unmount: result.unmount,
  };
}

function type(view: EditorView, at: number, text: string) {
  act(() => {
    view.dispatch({ changes: { from: at, insert: text }, userEvent: "input.type" });
  });
}

describe("CodeEditor", () => {
  it("takes a change from outside without undo history and without calling onChange", () => {
    const editor = mount({ path: "a.js", value: "one" });
    type(editor.view, 3, " two");
    expect(editor.onChange).toHaveBeenCalledWith("one two", expect.anything());
    editor.rerender("one two");
    editor.rerender("from the agent");
    expect(editor.view.state.doc.toString()).toBe("from the agent");
    expect(editor.onChange).toHaveBeenCalledTimes(1);
    act(() => void undo(editor.view));
    act(() => void undo(editor.view));
    expect(editor.view.state.doc.toString()).toBe("from the agent");
  });

  it("never brings back replaced text with undo", () => {
    const editor = mount({ path: "a.js", value: "abcdef" });
    act(() => editor.view.dispatch({ changes: { from: 2, to: 4 }, userEvent: "delete" }));
    editor.rerender("abef");
    editor.rerender("XYZ");
    act(() => void undo(editor.view));
    expect(editor.view.state.doc.toString()).toBe("XYZ");
    type(editor.view, 3, "!");
    act(() => void undo(editor.view));
    expect(editor.view.state.doc.toString()).toBe("XYZ");
  });

  it("restores cursor and undo history when the file comes back unchanged, and not when it changed", () => {
    const sessions = new EditorSessions();
    const editor = mount({ path: "a.js", value: "hello", sessions });
    type(editor.view, 5, "!");
    act(() => editor.view.dispatch({ selection: { anchor: 2 } }));
    editor.rerender("other file", "b.js");
    // The texts the editor was given or the user typed are known: no document is written out.
    const typed = vi.spyOn(sessions.files.get("a.js")!.doc, "toString");
    editor.rerender("hello!", "a.js");
    expect(editor.view.state.selection.main.head).toBe(2);
    const given = vi.spyOn(sessions.files.get("b.js")!.doc, "toString");
    expect(sessions.read("b.js", "other file")).toBeDefined();
    expect(typed).not.toHaveBeenCalled();
    expect(given).not.toHaveBeenCalled();
    act(() => void undo(editor.view));
    expect(editor.view.state.doc.toString()).toBe("hello");
    act(() => void redo(editor.view));

    editor.rerender("other file", "b.js");
    editor.rerender("changed by the agent", "a.js");
    expect(editor.view.state.selection.main.head).toBe(0);
    act(() => void undo(editor.view));
    expect(editor.view.state.doc.toString()).toBe("changed by the agent");
  });
});

describe("EditorSessions", () => {
  it("forgets the least recently remembered file beyond its limit", () => {
    const sessions = new EditorSessions();
    const editor = mount({ path: "f0", value: "text", sessions });
    const state: EditorState = editor.view.state;
    for (let i = 0; i < 13; i++) sessions.remember(`f${i}`, state, { top: 0, left: 0 });
    expect(sessions.files.size).toBe(12);
    expect(sessions.read("f0", "text")).toBeUndefined();
    expect(sessions.read("f1", "text")).toBeDefined();
    expect(sessions.read("f1", "other")).toBeUndefined();
    sessions.remember("f1", state, { top: 5, left: 0 });
    expect([...sessions.files.keys()].at(-1)).toBe("f1");
  });

  it.each<[string, string, string | undefined, string, boolean]>([
    ["the same text", "a\nb", undefined, "a\nb", true],
    ["another text of the same length", "a\nb", undefined, "a\nc", false],
    ["a longer text", "a\nb", undefined, "a\nb\n", false],
    ["the noted text", "a\nb", "a\nb", "a\nb", true],
    ["a copy of the noted text", "a\nb", "a\nb", ["a", "b"].join("\n"), true],
    ["another text than the noted one", "a\nb", "a\nb", "a\nc", false],
    ["the lines of a text with \\r\\n", "a\r\nb", undefined, "a\nb", true],
    ["a text with \\r\\n as it was given", "a\r\nb", undefined, "a\r\nb", false],
  ])("matches a session against %s", (_case, doc, noted, text, matches) => {
    const sessions = new EditorSessions();
    const state = EditorState.create({ doc });
    if (noted !== undefined) noteDocText(state.doc, noted);
    sessions.remember("a.js", state, { top: 0, left: 0 });
    expect(sessions.read("a.js", text) !== undefined).toBe(matches);
  });
});
