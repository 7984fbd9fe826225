// The UI kit's parts of the scene file laid out flat, in metres: each interface (a part with no kit
// part around it) from its top-left corner, each part with the kit's default sizes where its props
// leave them out. The preview page scales this layout to pixels and measures it.
import {
  attributeName,
  attributesOf,
  isKitKind,
  jsxElements,
  literalValue,
  parseModule,
  signatureOf,
  sourceOf,
  tagOf,
  type JsxNode,
} from "../lib/ui-jsx.ts";

export interface UiPart {
  id: string;
  parent?: string;
  use: string;
  signature: string;
  kind: string;
  name?: string;
  visible: boolean;
  /** Left and top from the interface's corner, width and height; metres. */
  x: number;
  y: number;
  width: number;
  height: number;
  /** The words the part shows. */
  text?: string;
  /** A Label's letter height in metres. */
  letter?: number;
  /** An interface's place in the room. */
  position?: [number, number, number];
}

export const DEFAULT_POSITION: [number, number, number] = [0, 1.3, -0.6];

const LEAF_SIZES: Record<string, [number, number]> = {
  Button: [0.13, 0.046],
  Slider: [0.3, 0.062],
  Toggle: [0.3, 0.044],
  Segmented: [0.3, 0.044],
  Progress: [0.3, 0.02],
  Spacer: [0.02, 0.02],
  Divider: [0.3, 0.002],
};
const TITLE_HEIGHT = 0.03;

interface Node {
  element: JsxNode;
  kind: string;
  props: Map<string, unknown>;
  children: Node[];
  part?: UiPart;
  size: [number, number];
}

function propsOf(element: JsxNode): Map<string, unknown> {
  const props = new Map<string, unknown>();
  for (const attribute of attributesOf(element)) {
    const name = attributeName(attribute);
    const read = literalValue(attribute.value as JsxNode | null);
    if (name && read) props.set(name, read.value);
  }
  return props;
}

function numberProp(props: Map<string, unknown>, name: string, fallback: number): number {
  const value = props.get(name);
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : fallback;
}

function textOf(node: Node): string | undefined {
  for (const name of ["title", "label", "text"]) {
    const value = node.props.get(name);
    if (typeof value === "string" && value !== "") return value;
  }
  return undefined;
}

function measure(node: Node): [number, number] {
  const { kind, props } = node;
  const sizes = node.children.map(measure);
  const gap = numberProp(props, "gap", 0.014);
  let size: [number, number];
  if (kind === "Row") {
    size = [
      sizes.reduce((sum, [w]) => sum + w, 0) + gap * Math.max(0, sizes.length - 1),
      Math.max(0, ...sizes.map(([, h]) => h)),
    ];
  } else if (kind === "Column" || kind === "Panel") {
    const title = kind === "Panel" && typeof props.get("title") === "string" ? TITLE_HEIGHT + gap : 0;
    const padding = kind === "Panel" ? numberProp(props, "padding", 0.022) : 0;
    const width = Math.max(0, ...sizes.map(([w]) => w)) + 2 * padding;
    const height =
      sizes.reduce((sum, [, h]) => sum + h, 0) + gap * Math.max(0, sizes.length - 1) + title + 2 * padding;
    size = [numberProp(props, "width", width), numberProp(props, "height", height)];
  } else if (kind === "Label") {
    const letter = numberProp(props, "size", 0.017);
    const text = textOf(node) ?? "";
    size = [numberProp(props, "width", Math.max(letter, text.length * letter * 0.55)), letter * 1.3];
  } else {
    const [w, h] = LEAF_SIZES[kind] ?? [0.1, 0.04];
    size = [numberProp(props, "width", w), numberProp(props, "height", h)];
  }
  node.size = size;
  return size;
}

function place(node: Node, x: number, y: number): void {
  const part = node.part!;
  part.x = x;
  part.y = y;
  [part.width, part.height] = node.size;
  const gap = numberProp(node.props, "gap", 0.014);
  if (node.kind === "Row") {
    let left = x;
    for (const child of node.children) {
      place(child, left, y + (node.size[1] - child.size[1]) / 2);
      left += child.size[0] + gap;
    }
    return;
  }
  const padding = node.kind === "Panel" ? numberProp(node.props, "padding", 0.022) : 0;
  let top =
    y +
    padding +
    (node.kind === "Panel" && typeof node.props.get("title") === "string" ? TITLE_HEIGHT + gap : 0);
  for (const child of node.children) {
    place(child, x + (node.size[0] - child.size[0]) / 2, top);
    top += child.size[1] + gap;
  }
}

function positionOf(props: Map<string, unknown>): [number, number, number] {
  const value = props.get("position");
  if (Array.isArray(value) && value.length === 3 && value.every((item) => typeof item === "number"))
    return value as [number, number, number];
  return DEFAULT_POSITION;
}

/** The kit's parts of a JSX file, laid out; none when the file cannot be read. */
export function uiPartsFromJsx(file: string, code: string): UiPart[] {
  const root = parseModule(code);
  if (!root) return [];
  const nodes = new Map<JsxNode, Node>();
  const tops: Node[] = [];
  const parts: UiPart[] = [];
  for (const { element } of jsxElements(root)) {
    const kind = tagOf(element);
    if (!isKitKind(kind) || !element.loc) continue;
    const node: Node = { element, kind: kind!, props: propsOf(element), children: [], size: [0, 0] };
    nodes.set(element, node);
  }
  // The nearest kit part around each part is its parent.
  const all = jsxElements(root);
  const parentOf = new Map(all.map(({ element, parent }) => [element, parent]));
  for (const node of nodes.values()) {
    let above = parentOf.get(node.element) ?? null;
    while (above && !nodes.has(above)) above = parentOf.get(above) ?? null;
    if (above) nodes.get(above)!.children.push(node);
    else tops.push(node);
  }
  for (const node of nodes.values()) {
    const text = textOf(node);
    const name = node.props.get("name");
    const visible = node.props.get("visible");
    node.part = {
      id: `ui-${parts.length + 1}`,
      use: sourceOf(file, node.element),
      signature: signatureOf(code, node.element),
      kind: node.kind,
      ...(typeof name === "string"
        ? { name }
        : text !== undefined
          ? { name: `${node.kind.toLowerCase()} ${text}` }
          : {}),
      visible: visible !== false,
      x: 0,
      y: 0,
      width: 0,
      height: 0,
      ...(text !== undefined ? { text } : {}),
      ...(node.kind === "Label" ? { letter: numberProp(node.props, "size", 0.017) } : {}),
    };
    parts.push(node.part);
  }
  for (const node of nodes.values()) for (const child of node.children) child.part!.parent = node.part!.id;
  for (const top of tops) {
    measure(top);
    place(top, 0, 0);
    top.part!.position = positionOf(top.props);
  }
  return parts;
}

/** Where the emulated headset's eyes are. */
export const EYES: [number, number, number] = [0, 1.6, 0];
const CONTROLS = new Set(["Button", "Slider", "Toggle", "Segmented"]);

/** An interface's measurements from the emulated eyes, as the designer's comfort checks read them. */
export function measureInterface(parts: readonly UiPart[], top: UiPart) {
  const children = new Map<string, UiPart[]>();
  for (const part of parts)
    if (part.parent !== undefined) children.set(part.parent, [...(children.get(part.parent) ?? []), part]);
  const inside: UiPart[] = [];
  const stack = [...(children.get(top.id) ?? [])];
  while (stack.length > 0) {
    const part = stack.shift()!;
    inside.push(part);
    stack.unshift(...(children.get(part.id) ?? []));
  }
  const position = top.position ?? DEFAULT_POSITION;
  const [dx, dy, dz] = position.map((value, index) => value - EYES[index]);
  return {
    distance: Math.hypot(dx, dy, dz),
    elevation: dy,
    size: [top.width, top.height],
    labels: inside
      .filter((part) => part.kind === "Label")
      .map((part) => ({ size: part.letter ?? 0.017, text: part.text ?? "", use: part.use, id: part.id })),
    targets: inside
      .filter((part) => CONTROLS.has(part.kind))
      .map((part) => ({
        width: part.width,
        height: part.height,
        ...(part.name !== undefined ? { name: part.name } : {}),
        kind: part.kind,
        use: part.use,
        id: part.id,
      })),
  };
}
