import { describe, expect, it } from "vitest";
import type { UiElement } from "../../../src/agent";
import { codeSelectionOf } from "../../../src/preview/design/useUiDesigner";

const element = (source: string): UiElement => ({
  source,
  signature: "Button&props=label+code=0",
  code: '<Button label="Go" />',
  kind: "Button",
  props: [],
  movable: true,
  container: false,
});

describe("the code editor's view of the selected element", () => {
  it.each<[string, string, unknown]>([
    [
      "a source location gives the file and its lines",
      "src/App.jsx:5:7-8:20",
      { path: "src/App.jsx", fromLine: 5, toLine: 8, text: '<Button label="Go" />' },
    ],
    ["a place outside the project gives none", "../secret.jsx:1:1-1:2", null],
    ["a text that is no location gives none", "App.jsx", null],
  ])("%s", (_name, source, expected) => {
    expect(codeSelectionOf(element(source))).toEqual(expected);
  });
});
