import { Text } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { parseSourceLocation, sourceRangeToSelection } from "../../src/code/sourceLocation";

const range = (file: string, fromLine: number, fromCol: number, toLine: number, toCol: number) => ({
  file,
  from: { line: fromLine, col: fromCol },
  to: { line: toLine, col: toCol },
});

describe("parseSourceLocation", () => {
  it.each([
    ["src/App.tsx:12:5-14:1", range("src/App.tsx", 12, 5, 14, 1)],
    ["a:b.js:3:1-3:9", range("a:b.js", 3, 1, 3, 9)],
    ["my-app/x-1.js:1:2-3:4", range("my-app/x-1.js", 1, 2, 3, 4)],
    ["App.tsx:3:5-3:5", range("App.tsx", 3, 5, 3, 5)],
    ["App.tsx:007:01-8:1", range("App.tsx", 7, 1, 8, 1)],
    ["a..b.js:1:1-1:1", range("a..b.js", 1, 1, 1, 1)],
  ])("parses %s", (text, parsed) => {
    expect(parseSourceLocation(text)).toEqual(parsed);
  });

  it.each([
    ["not a text", 42],
    ["no numbers", "src/App.tsx"],
    ["missing range", "src/App.tsx:3:5"],
    ["absolute", "/etc/passwd:1:1-1:2"],
    ["parent segment", "src/../../secret.js:1:1-1:2"],
    ["leading parent", "../x.js:1:1-1:2"],
    ["backslash", "src\\App.tsx:1:1-1:2"],
    ["drive root", "C:/Users/x.js:1:1-1:2"],
    ["drive root with backslash", "c:\\x.js:1:1-1:2"],
    ["zero line", "App.tsx:0:1-1:1"],
    ["zero column", "App.tsx:1:0-1:1"],
    ["beyond safe integers", "App.tsx:1:1-99999999999999999999:1"],
    ["end before start", "App.tsx:3:5-3:4"],
    ["end line before start", "App.tsx:4:1-3:9"],
    ["too long", `${"a/".repeat(500)}x.js:1:1-1:2`],
    ["line break", "App.tsx\n:1:1-1:2"],
  ])("refuses %s", (_name, text) => {
    expect(parseSourceLocation(text)).toBeNull();
  });
});

describe("sourceRangeToSelection", () => {
  const doc = Text.of(["first", "second line", "x"]);
  it.each([
    ["a range inside the text", range("f", 1, 2, 2, 3), { anchor: 1, head: 8 }],
    ["a column beyond its line", range("f", 1, 1, 1, 99), { anchor: 0, head: 5 }],
    ["an end line beyond the text", range("f", 2, 1, 9, 1), { anchor: 6, head: 19 }],
    ["a start line beyond the text", range("f", 4, 1, 4, 2), null],
    ["an invalid range", range("f", 2, 2, 1, 1), null],
  ])("gives %s", (_name, parsed, selection) => {
    expect(sourceRangeToSelection(doc, parsed)).toEqual(selection);
  });
});
