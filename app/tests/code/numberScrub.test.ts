import { javascript } from "@codemirror/lang-javascript";
import { css } from "@codemirror/lang-css";
import { json } from "@codemirror/lang-json";
import { ensureSyntaxTree } from "@codemirror/language";
import { EditorState, type Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { findNumberAt, numberScrub, scrubValue } from "../../src/code/numberScrub";
import "./jsdomRanges";

describe("scrubValue", () => {
  it.each([
    ["5", 10, false, true, "8"],
    ["5", 9, false, true, "7"],
    ["5", -10, false, true, "3"],
    ["2", -40, false, false, "0"],
    ["2", -40, false, true, "-8"],
    ["-2", 4, false, true, "-1"],
    ["-2", 8, false, true, "0"],
    ["-1.0", 4, false, true, "-0.9"],
    ["-0.1", 4, false, true, "0.0"],
    ["1.5", 4, false, true, "1.6"],
    ["1.5", 4, true, true, "1.51"],
    ["1.5", -8, true, true, "1.48"],
    ["1.", 4, false, true, "2"],
    [".5", 4, false, true, "0.6"],
    ["0.1", 4, false, true, "0.2"],
    ["9007199254740993", 4, false, true, "9007199254740994"],
    ["0x1f", 4, false, true, "0x1f"],
    ["1e3", 4, false, true, "1e3"],
    ["1_000", 4, false, true, "1_000"],
  ])("moves %s by %i px (fine %s, negatives %s) to %s", (text, dx, fine, allowNegative, result) => {
    expect(scrubValue(text, dx, { allowNegative, fine })).toBe(result);
  });
});

function hitIn(text: string, language: Extension, at: string) {
  const state = EditorState.create({ doc: text, extensions: [language] });
  return findNumberAt(state, text.indexOf(at));
}

// A press parses within a small time budget; the parser's first run, cold, can exceed it.
beforeAll(() => {
  for (const language of [javascript(), css(), json()]) {
    const state = EditorState.create({ doc: "f(-1, 2.5);", extensions: [language] });
    ensureSyntaxTree(state, state.doc.length, Infinity);
  }
});

describe("findNumberAt", () => {
  it.each([
    ["a plain number", "f(12)", "12", { from: 2, to: 4, text: "12", allowNegative: true }],
    ["a negative literal", "f(-2)", "2", { from: 2, to: 4, text: "-2", allowNegative: true }],
    ["a negative literal with space", "f(- 2)", "2", { from: 2, to: 5, text: "-2", allowNegative: true }],
    ["a subtrahend", "x - 2", "2", { from: 4, to: 5, text: "2", allowNegative: false }],
    ["a number touching a minus", "x-2", "2", { from: 2, to: 3, text: "2", allowNegative: false }],
    ["a hexadecimal literal", "f(0x1f)", "0x1f", null],
    ["an exponent", "f(1e3)", "1e3", null],
    ["a name", "f(abc)", "abc", null],
  ])("finds %s", (_name, text, at, hit) => {
    expect(hitIn(text, javascript(), at)).toEqual(hit);
  });

  it("finds no number in CSS, nor a signed JSON number", () => {
    expect(hitIn("a { width: 12px }", css(), "12")).toBeNull();
    expect(hitIn('{"a": -3}', json(), "3")).toBeNull();
    expect(hitIn('{"a": 3}', json(), "3")).toMatchObject({ text: "3" });
  });
});

describe("dragging a number", () => {
  function editorWith(text: string, onChange: (doc: string, final: boolean) => void) {
    const view = new EditorView({
      parent: document.body,
      state: EditorState.create({ doc: text, extensions: [javascript(), numberScrub(onChange)] }),
    });
    // jsdom lays nothing out: every press lands on the number's first digit.
    view.posAtCoords = () => text.indexOf("5");
    return view;
  }
  const press = (view: EditorView, init: MouseEventInit = {}) =>
    view.contentDOM.dispatchEvent(
      new MouseEvent("mousedown", { bubbles: true, button: 0, altKey: true, clientX: 100, ...init }),
    );
  const moveTo = (clientX: number) => window.dispatchEvent(new MouseEvent("mousemove", { clientX }));
  const release = () => window.dispatchEvent(new MouseEvent("mouseup"));

  afterEach(() => vi.useRealTimers());

  it("changes the number live, saves at most every 80 ms, and saves once more at the end", () => {
    vi.useFakeTimers();
    const saves: [string, boolean][] = [];
    const view = editorWith("f(5);", (doc, final) => saves.push([doc, final]));
    press(view);
    moveTo(110);
    expect(view.state.doc.toString()).toBe("f(8);");
    vi.advanceTimersByTime(0);
    moveTo(120);
    moveTo(124);
    vi.advanceTimersByTime(79);
    expect(saves).toEqual([["f(8);", false]]);
    vi.advanceTimersByTime(1);
    expect(saves).toEqual([
      ["f(8);", false],
      ["f(11);", false],
    ]);
    moveTo(130);
    release();
    vi.advanceTimersByTime(200);
    expect(saves.at(-1)).toEqual(["f(13);", true]);
    expect(saves).toHaveLength(3);
    view.destroy();
  });

  it("saves once more after a drag that came back to its start, and not after one that never moved it", () => {
    vi.useFakeTimers();
    const saves: [string, boolean][] = [];
    const view = editorWith("f(5);", (doc, final) => saves.push([doc, final]));
    press(view);
    moveTo(101);
    release();
    expect(saves).toEqual([]);

    press(view);
    moveTo(140);
    vi.advanceTimersByTime(0);
    moveTo(100);
    release();
    expect(saves).toEqual([
      ["f(15);", false],
      ["f(5);", true],
    ]);
    view.destroy();
  });

  /** A change from elsewhere, as the agent's rewrite of the file reaches the editor. */
  const rewrite = (view: EditorView, text: string) =>
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });

  it("reads the number again at the first move, after the agent moved it since the press", () => {
    const saves: [string, boolean][] = [];
    const view = editorWith("f(5);", (doc, final) => saves.push([doc, final]));
    press(view);
    rewrite(view, "let a = 1;\nf(5);");
    // The pointer has not moved: it is over the number where the new text put it.
    view.posAtCoords = () => view.state.doc.toString().indexOf("5");
    moveTo(110);
    release();
    expect(view.state.doc.toString()).toBe("let a = 1;\nf(8);");
    expect(saves.at(-1)).toEqual(["let a = 1;\nf(8);", true]);
    view.destroy();
  });

  it("changes nothing when the number under the pointer is gone by the first move", () => {
    const onChange = vi.fn();
    const view = editorWith("f(5);", onChange);
    press(view);
    rewrite(view, "f(x);");
    view.posAtCoords = () => 2;
    moveTo(140);
    release();
    expect(view.state.doc.toString()).toBe("f(x);");
    expect(onChange).not.toHaveBeenCalled();
    view.destroy();
  });

  it("stops, saving nothing more, when the agent rewrites the file during the drag", () => {
    vi.useFakeTimers();
    const saves: [string, boolean][] = [];
    const view = editorWith("f(5);", (doc, final) => saves.push([doc, final]));
    press(view);
    moveTo(110);
    vi.advanceTimersByTime(0);
    moveTo(120);
    rewrite(view, "g(5, 6);");
    vi.advanceTimersByTime(200);
    moveTo(140);
    release();
    expect(view.state.doc.toString()).toBe("g(5, 6);");
    expect(saves).toEqual([["f(8);", false]]);
    view.destroy();
  });

  it("leaves presses without Alt, or off a number, to the editor", () => {
    const onChange = vi.fn();
    const view = editorWith("f(5);", onChange);
    expect(press(view, { altKey: false })).toBe(true);
    view.posAtCoords = () => 0;
    expect(press(view)).toBe(true);
    moveTo(200);
    release();
    expect(view.state.doc.toString()).toBe("f(5);");
    expect(onChange).not.toHaveBeenCalled();
    view.destroy();
  });
});
