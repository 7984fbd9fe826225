import { describe, expect, it } from "vitest";
import {
  interfaceOf,
  interfacesOf,
  partLabel,
  partsUnder,
  partTitle,
  readUiNode,
  sourceStart,
  type UiNode,
} from "../../../src/preview/design/parts";

const node = (id: string, parent?: string, extra: Partial<UiNode> = {}): UiNode => ({
  id,
  use: `App.jsx:${id.length}:1-1:2`,
  visible: true,
  ...(parent === undefined ? {} : { parent }),
  ...extra,
});

describe("partLabel", () => {
  it.each<[string, Partial<UiNode>, string]>([
    ["drops the leading kind word", { name: "panel settings", kind: "Panel" }, "settings"],
    ["in any letter case", { name: "BUTTON go now", kind: "Button" }, "go now"],
    ["only at the start", { name: "big button", kind: "Button" }, "big button"],
    ["a name that is only the word needs a blank to lose it", { name: "panel", kind: "Panel" }, "panel"],
    ["nothing left falls back to the kind", { name: "slider ", kind: "Slider" }, "Slider"],
    ["no name: the kind", { kind: "Row" }, "Row"],
    ["no name, no kind", {}, "Part"],
  ])("%s", (_name, fields, expected) => {
    expect(partLabel(fields)).toBe(expected);
  });
});

describe("partTitle", () => {
  const prop = (name: string, value: unknown) => ({ name, value });
  it.each<[string, string | undefined, { name: string; value: unknown }[], string]>([
    [
      "the first of title, label or text",
      "Panel",
      [prop("width", 1), prop("label", "Go"), prop("title", "T")],
      "Panel “Go”",
    ],
    ["an empty text is skipped", "Button", [prop("label", ""), prop("text", "Hi")], "Button “Hi”"],
    ["a value that is no text is skipped", "Label", [prop("text", 3)], "Label"],
    ["no kind", undefined, [], "Part"],
  ])("%s", (_name, kind, props, expected) => {
    expect(partTitle(kind, props)).toBe(expected);
  });
});

describe("the parts the preview lists", () => {
  it("interfaces are the parts without a listed parent, in list order", () => {
    const nodes = [node("b", "gone"), node("a"), node("c", "a")];
    expect(interfacesOf(nodes).map((entry) => entry.id)).toEqual(["b", "a"]);
  });

  it("the interface of a part is its top; a cycle ends the walk", () => {
    const nodes = [node("p"), node("r", "p"), node("x", "r", { use: "App.jsx:9:1-9:2" })];
    expect(interfaceOf(nodes, "App.jsx:9:1-9:2")?.id).toBe("p");
    const cycle = [node("a", "b"), node("b", "a")];
    expect(interfaceOf(cycle, cycle[0].use, "a")).toBeDefined();
    expect(interfaceOf(nodes, "elsewhere")).toBeUndefined();
  });

  it("lists a part's descendants depth first, each once, even with repeated ids and cycles", () => {
    const nodes = [node("p"), node("r", "p"), node("b", "r"), node("s", "p"), node("p", "b")];
    const rows = partsUnder(nodes, nodes[0]).map(({ node: entry, depth }) => `${entry.id}${depth}`);
    expect(rows).toEqual(["p0", "r1", "b2", "p3", "s1"]);
  });

  it("reads a node leniently: without an id or use there is none", () => {
    expect(readUiNode({ id: "a", use: "u", kind: 3, visible: "no" })).toEqual({
      id: "a",
      use: "u",
      visible: true,
    });
    expect(readUiNode({ id: "a" })).toBeUndefined();
  });

  it("compares sources by their start", () => {
    expect(sourceStart("App.jsx:3:5-9:1")).toBe(sourceStart("App.jsx:3:5-12:40"));
  });
});
