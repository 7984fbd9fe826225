import { describe, expect, it } from "vitest";
import type { UiProp } from "../../../src/agent";
import { dropPlace } from "../../../src/preview/design/drop";
import { resizeHandles, resizeStart, resizeValues, spacingBoxes } from "../../../src/preview/design/handles";
import type { UiRect } from "../../../src/preview/design/records";

const literal = (name: string, value: unknown): UiProp => ({
  name,
  value,
  literal: true,
  code: `${name}={${String(value)}}`,
});
const byCode = (name: string): UiProp => ({ name, value: null, literal: false, code: `${name}={size}` });

const rect = (children: UiRect["children"]): UiRect => ({
  use: "App.jsx:1:1-9:1",
  left: 100,
  top: 50,
  width: 300,
  height: 200,
  unitsPerPixel: 0.002,
  children,
});

describe("which resize handles exist", () => {
  it.each<[string, string, UiProp[], string[]]>([
    ["a Button with its sizes absent", "Button", [], ["width", "height", "corner"]],
    ["a Panel whose width is code: only the height", "Panel", [byCode("width")], ["height"]],
    ["a Divider has a width only", "Divider", [literal("width", 0.3)], ["width"]],
    ["a Row has no size fields", "Row", [], []],
    ["a kind outside the kit", "Card", [], []],
  ])("%s", (_name, kind, props, expected) => {
    expect(resizeHandles({ kind, props })).toEqual(expected);
  });

  it("a 10 px width drag at 0.002 m/px turns 0.3 into 0.34; the height stays", () => {
    const element = { kind: "Panel", props: [literal("width", 0.3)] };
    const start = resizeStart(element, rect([]));
    expect(start.height).toBeCloseTo(0.4);
    expect(resizeValues(start, "width", 10, 40)).toEqual({ width: 0.34 });
    expect(resizeValues(start, "corner", 0, 5)).toEqual({ height: 0.42 });
  });
});

describe("gap and padding boxes", () => {
  const child = (left: number, top: number) => ({ left, top, width: 40, height: 20 });

  it.each<[string, string, UiProp[], UiRect["children"], number]>([
    ["a Row with one child has no gap", "Row", [], [child(110, 60)], 0],
    [
      "a Column with three children has two",
      "Column",
      [],
      [child(110, 60), child(110, 100), child(110, 140)],
      2,
    ],
    ["a gap set by code has none", "Column", [byCode("gap")], [child(110, 60), child(110, 100)], 0],
    ["a Button has none", "Button", [], [child(110, 60), child(110, 100)], 0],
  ])("%s", (_name, kind, props, children, gaps) => {
    const boxes = spacingBoxes({ kind, props }, rect(children)).boxes.filter((box) => box.name === "gap");
    expect(boxes).toHaveLength(gaps);
  });

  it("a gap box spans the row across, at least 2 px thick, starting 1 px early when tight", () => {
    const { boxes, gap } = spacingBoxes(
      { kind: "Row", props: [] },
      rect([child(160, 60), child(110, 60), child(201, 60)]),
    );
    expect(gap).toBe(0.014);
    expect(boxes).toEqual([
      { name: "gap", along: "x", left: 150, top: 50, width: 10, height: 200 },
      { name: "gap", along: "x", left: 199, top: 50, width: 2, height: 200 },
    ]);
  });

  it("a Panel's padding strips: left, right and bottom, each only when both sides exceed 3 px", () => {
    const { boxes, padding } = spacingBoxes(
      { kind: "Panel", props: [literal("padding", 0.03)] },
      rect([child(102, 60), child(150, 100)]),
    );
    expect(padding).toBe(0.03);
    expect(
      boxes
        .filter((box) => box.name === "padding")
        .map((box) => [box.along, box.left, box.top, box.width, box.height]),
    ).toEqual([
      ["x", 190, 60, 210, 60],
      ["y", 102, 120, 88, 130],
    ]);
  });
});

describe("dropPlace", () => {
  it.each<[string | undefined, number, string]>([
    ["Row", 0.5, "inside"],
    ["Row", 0.3, "inside"],
    ["Row", 0.1, "before"],
    ["Column", 0.9, "after"],
    ["Panel", 0.05, "inside"],
    ["Button", 0.5, "after"],
    ["Button", 0.49, "before"],
    [undefined, 0.2, "before"],
  ])("%s at %s goes %s", (kind, fraction, place) => {
    expect(dropPlace(kind, fraction)).toBe(place);
  });
});
