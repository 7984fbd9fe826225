// Where the flat view's handles go and what a drag of each one sets: the resize handles of a part,
// the gaps between its children and the padding around them.
import type { UiElement, UiProp, UiValue } from "../../agent";
import { kitFieldsOf } from "./kit";
import { resizeValue, spacingValue } from "./lengths";
import type { UiBox, UiRect } from "./records";

export type ResizeHandle = "width" | "height" | "corner";

function propOf(element: Pick<UiElement, "props">, name: string): UiProp | undefined {
  return element.props.find((prop) => prop.name === name);
}

function literalNumber(prop: UiProp | undefined): number | undefined {
  return prop?.literal && typeof prop.value === "number" && Number.isFinite(prop.value)
    ? prop.value
    : undefined;
}

function numberField(kind: string, name: string) {
  return kitFieldsOf(kind).find((field) => field.name === name && field.type === "number");
}

/** A size the designer may drag: the kit has the number field and the prop is absent or a literal. */
function resizable(element: Pick<UiElement, "kind" | "props">, name: "width" | "height"): boolean {
  const prop = propOf(element, name);
  return numberField(element.kind, name) !== undefined && (prop === undefined || prop.literal);
}

export function resizeHandles(element: Pick<UiElement, "kind" | "props">): ResizeHandle[] {
  const width = resizable(element, "width");
  const height = resizable(element, "height");
  return [
    ...(width ? (["width"] as const) : []),
    ...(height ? (["height"] as const) : []),
    ...(width && height ? (["corner"] as const) : []),
  ];
}

export interface ResizeStart {
  width: number;
  height: number;
  widthStep: number;
  heightStep: number;
  unitsPerPixel: number;
}

export function resizeStart(element: Pick<UiElement, "kind" | "props">, rect: UiRect): ResizeStart {
  return {
    width: literalNumber(propOf(element, "width")) ?? rect.width * rect.unitsPerPixel,
    height: literalNumber(propOf(element, "height")) ?? rect.height * rect.unitsPerPixel,
    widthStep: numberField(element.kind, "width")?.step ?? 0.005,
    heightStep: numberField(element.kind, "height")?.step ?? 0.005,
    unitsPerPixel: rect.unitsPerPixel,
  };
}

export function resizeValues(
  start: ResizeStart,
  handle: ResizeHandle,
  dx: number,
  dy: number,
): Record<string, UiValue> {
  const values: Record<string, UiValue> = {};
  if (handle !== "height" && dx !== 0)
    values.width = resizeValue(start.width, dx, start.unitsPerPixel, start.widthStep);
  if (handle !== "width" && dy !== 0)
    values.height = resizeValue(start.height, dy, start.unitsPerPixel, start.heightStep);
  return values;
}

export type SpacingAxis = "x" | "y";

export interface SpacingBox extends UiBox {
  name: "gap" | "padding";
  /** Which pixel offset grows the value: dx, -dx or dy. */
  along: "x" | "-x" | "y";
}

/** The spacing value of a prop: its literal number, the fallback when absent, none when code sets it. */
function spacingOf(element: Pick<UiElement, "kind" | "props">, name: string): number | undefined {
  const prop = propOf(element, name);
  if (prop === undefined) {
    const fallback = kitFieldsOf(element.kind).find((field) => field.name === name)?.fallback;
    return typeof fallback === "number" ? fallback : undefined;
  }
  return literalNumber(prop);
}

export function spacingAxis(kind: string): SpacingAxis | null {
  if (kind === "Row") return "x";
  if (kind === "Column" || kind === "Panel") return "y";
  return null;
}

export interface Spacing {
  gap?: number;
  padding?: number;
  boxes: SpacingBox[];
}

/** The gap boxes between neighbouring children and, for a Panel, the padding strips. */
export function spacingBoxes(element: Pick<UiElement, "kind" | "props">, rect: UiRect): Spacing {
  const axis = spacingAxis(element.kind);
  if (!axis || rect.children.length === 0) return { boxes: [] };
  const gap = spacingOf(element, "gap");
  const padding = element.kind === "Panel" ? spacingOf(element, "padding") : undefined;
  const boxes: SpacingBox[] = [];
  if (gap !== undefined && rect.children.length >= 2) {
    const start = (box: UiBox) => (axis === "x" ? box.left : box.top);
    const length = (box: UiBox) => (axis === "x" ? box.width : box.height);
    const sorted = [...rect.children].sort((a, b) => start(a) - start(b));
    for (let i = 0; i + 1 < sorted.length; i++) {
      const end = start(sorted[i]) + length(sorted[i]);
      const next = start(sorted[i + 1]);
      const space = next - end;
      const from = space <= 2 ? end - 1 : end;
      const size = Math.max(2, next - from);
      boxes.push(
        axis === "x"
          ? { name: "gap", along: "x", left: from, top: rect.top, width: size, height: rect.height }
          : { name: "gap", along: "y", left: rect.left, top: from, width: rect.width, height: size },
      );
    }
  }
  if (padding !== undefined) {
    const left = Math.min(...rect.children.map((box) => box.left));
    const top = Math.min(...rect.children.map((box) => box.top));
    const right = Math.max(...rect.children.map((box) => box.left + box.width));
    const bottom = Math.max(...rect.children.map((box) => box.top + box.height));
    const strips: SpacingBox[] = [
      { name: "padding", along: "-x", left: rect.left, top, width: left - rect.left, height: bottom - top },
      {
        name: "padding",
        along: "x",
        left: right,
        top,
        width: rect.left + rect.width - right,
        height: bottom - top,
      },
      {
        name: "padding",
        along: "y",
        left,
        top: bottom,
        width: right - left,
        height: rect.top + rect.height - bottom,
      },
    ];
    boxes.push(...strips.filter((strip) => strip.width > 3 && strip.height > 3));
  }
  return { gap, padding, boxes };
}

/** The value a spacing box's drag sets for the offset (dx, dy). */
export function spacingDragValue(
  box: SpacingBox,
  start: number,
  dx: number,
  dy: number,
  unitsPerPixel: number,
): Record<string, UiValue> {
  const delta = box.along === "x" ? dx : box.along === "-x" ? -dx : dy;
  return { [box.name]: spacingValue(start, delta, unitsPerPixel) };
}
