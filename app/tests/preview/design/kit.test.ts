import { describe, expect, it } from "vitest";
import {
  addPanelPrompt,
  addPanelPromptWithKit,
  springCurve,
  uiFieldsFor,
  uiKitFields,
} from "../../../src/preview/design/kit";

const names = (fields: { name: string }[]) => fields.map((field) => field.name);

describe("uiFieldsFor", () => {
  it.each<[string, { kind: string; props: { name: string }[]; accepts?: string[] }, string[]]>([
    ["a Row's own fields", { kind: "Row", props: [] }, ["gap", "align"]],
    ["a Column as a Row", { kind: "Column", props: [] }, ["gap", "align"]],
    ["a Spacer's shared size", { kind: "Spacer", props: [] }, ["width", "height"]],
    ["a kind the kit lacks", { kind: "Card", props: [] }, []],
    ["a name an object already has", { kind: "toString", props: [] }, []],
    [
      "accepts keeps the taken fields and those present",
      { kind: "Button", props: [{ name: "color" }], accepts: ["label", "width"] },
      ["label", "width", "color"],
    ],
    ["an empty accepts keeps only props present", { kind: "Toggle", props: [], accepts: [] }, []],
  ])("%s", (_name, element, expected) => {
    const props = element.props.map((prop) => ({ ...prop, value: 1, literal: true, code: "" }));
    expect(names(uiFieldsFor({ ...element, props }))).toEqual(expected);
  });

  it("keeps the table's shared groups and fallbacks", () => {
    const button = uiKitFields.Button;
    expect(button.find((field) => field.name === "height")).toMatchObject({ step: 0.002, fallback: 0.046 });
    expect(button.at(-1)).toMatchObject({
      name: "motion",
      type: "spring",
      fallback: "quick",
      group: "motion",
    });
    expect(uiKitFields.Label.find((field) => field.name === "weight")).toMatchObject({ min: 100, max: 900 });
  });
});

describe("springCurve", () => {
  it("a name that is no preset is a step from 0 to 1", () => {
    const curve = springCurve("none");
    expect(curve).toHaveLength(64);
    expect(curve[0]).toBe(0);
    expect(curve.slice(1).every((sample) => sample === 1)).toBe(true);
    expect(springCurve("constructor")).toEqual(curve);
  });

  it.each<[string, (curve: number[]) => void]>([
    [
      "bouncy overshoots to about 1.04, then settles",
      (curve) => {
        expect(Math.max(...curve)).toBeGreaterThan(1.03);
        expect(Math.max(...curve)).toBeLessThan(1.06);
        expect(curve[63]).toBeCloseTo(1, 2);
      },
    ],
    [
      "slow is still just below 1 at the end",
      (curve) => {
        expect(curve[63]).toBeLessThan(1);
        expect(curve[63]).toBeGreaterThan(0.97);
      },
    ],
    ["gentle never overshoots", (curve) => expect(Math.max(...curve)).toBeLessThanOrEqual(1)],
  ])("%s", (name, check) => {
    const curve = springCurve(name.split(" ")[0]);
    expect(curve[0]).toBe(0);
    check(curve);
  });
});

describe("addPanelPrompt", () => {
  it("the kit form names the project's kit instead of the folder", () => {
    expect(addPanelPromptWithKit).toContain("made with the UI kit in the project's UI kit (Panel");
    expect(addPanelPromptWithKit).toContain("Import the parts from ui/components");
    expect(addPanelPrompt.startsWith("Add a panel made with the UI kit in ui/components")).toBe(true);
  });
});
