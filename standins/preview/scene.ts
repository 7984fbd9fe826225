// The preview's scene, read from the project's JSX at every load: each scene element becomes one
// object tagged with the place in the file that wrote it.
import { parse } from "@babel/parser";
import { motionAttributes, type MotionAttributes } from "./motion-attributes.ts";

export interface SceneObject {
  id: string;
  parent: string | null;
  type: string;
  name?: string;
  source: string;
  visible: boolean;
  position: [number, number, number];
  color?: string;
  shape: "box" | "sphere" | "light" | "group";
  motion?: MotionAttributes;
}

interface JsxNode {
  type: string;
  loc?: { start: { line: number; column: number }; end: { line: number; column: number } };
  [member: string]: unknown;
}

const LIGHT = /light$/i;
const SPHERE = /sphere/i;

// Geometry and material children describe their parent; they are not objects of their own.
function describesParent(tag: string): boolean {
  return /(Geometry|Material)$/.test(tag);
}

function isSceneTag(tag: string): boolean {
  return /^[a-z]/.test(tag) && !describesParent(tag);
}

function tagName(element: JsxNode): string | undefined {
  const name = (element.openingElement as JsxNode | undefined)?.name as JsxNode | undefined;
  return name?.type === "JSXIdentifier" && typeof name.name === "string" ? name.name : undefined;
}

function attributes(element: JsxNode): Map<string, JsxNode | null> {
  const found = new Map<string, JsxNode | null>();
  const list = ((element.openingElement as JsxNode).attributes as JsxNode[]) ?? [];
  for (const attribute of list) {
    if (attribute.type !== "JSXAttribute") continue;
    const name = (attribute.name as JsxNode).name;
    if (typeof name === "string") found.set(name, (attribute.value as JsxNode | null) ?? null);
  }
  return found;
}

function literalOf(value: JsxNode | null | undefined): unknown {
  if (!value) return true;
  if (value.type === "StringLiteral") return value.value;
  if (value.type === "JSXExpressionContainer") return expressionValue(value.expression as JsxNode);
  return undefined;
}

function expressionValue(node: JsxNode): unknown {
  switch (node.type) {
    case "NumericLiteral":
    case "StringLiteral":
    case "BooleanLiteral":
      return node.value;
    case "UnaryExpression": {
      const inner = expressionValue(node.argument as JsxNode);
      return node.operator === "-" && typeof inner === "number" ? -inner : undefined;
    }
    case "ArrayExpression":
      return (node.elements as JsxNode[]).map((item) => (item ? expressionValue(item) : undefined));
    default:
      return undefined;
  }
}

function positionOf(value: unknown): [number, number, number] {
  const list = Array.isArray(value) ? value : [];
  const at = (i: number) => (typeof list[i] === "number" && Number.isFinite(list[i]) ? list[i] : 0);
  return [at(0), at(1), at(2)];
}

function sourceText(file: string, node: JsxNode): string {
  const { start, end } = node.loc!;
  return `${file}:${start.line}:${start.column + 1}-${end.line}:${end.column + 1}`;
}

function childElements(element: JsxNode): JsxNode[] {
  return ((element.children as JsxNode[]) ?? []).filter((child) => child.type === "JSXElement");
}

function colorOf(element: JsxNode): string | undefined {
  for (const child of childElements(element)) {
    const tag = tagName(child);
    if (!tag?.endsWith("Material")) continue;
    const color = literalOf(attributes(child).get("color"));
    if (typeof color === "string") return color;
  }
  return undefined;
}

function shapeOf(tag: string, element: JsxNode): SceneObject["shape"] {
  if (LIGHT.test(tag)) return "light";
  if (tag === "group") return "group";
  const geometry = childElements(element)
    .map(tagName)
    .find((child) => child?.endsWith("Geometry"));
  return geometry && SPHERE.test(geometry) ? "sphere" : "box";
}

/** The scene objects written by a JSX file, in source order; an unreadable file has none. */
export function sceneFromJsx(file: string, code: string): SceneObject[] {
  let program: JsxNode;
  try {
    program = parse(code, {
      sourceType: "module",
      plugins: ["jsx"],
      errorRecovery: true,
    }) as unknown as JsxNode;
  } catch {
    return [];
  }
  const objects: SceneObject[] = [];
  const visit = (node: unknown, parent: string | null): void => {
    if (Array.isArray(node)) {
      for (const item of node) visit(item, parent);
      return;
    }
    if (!node || typeof node !== "object") return;
    const current = node as JsxNode;
    if (current.type === "JSXElement") {
      const tag = tagName(current);
      if (tag && isSceneTag(tag) && current.loc) {
        const found = attributes(current);
        const name = literalOf(found.get("name"));
        const visible = found.has("visible") ? literalOf(found.get("visible")) !== false : true;
        const object: SceneObject = {
          id: `obj-${objects.length + 1}`,
          parent,
          type: tag,
          ...(typeof name === "string" ? { name } : {}),
          source: sourceText(file, current),
          visible,
          position: positionOf(literalOf(found.get("position"))),
          color: colorOf(current),
          shape: shapeOf(tag, current),
        };
        const motion = motionAttributes((name) => (found.has(name) ? literalOf(found.get(name)) : undefined));
        if (motion) object.motion = motion;
        objects.push(object);
        visit(current.children, object.id);
        return;
      }
    }
    for (const [key, value] of Object.entries(current)) {
      if (key !== "loc" && key !== "start" && key !== "end" && typeof value === "object")
        visit(value, parent);
    }
  };
  visit((program.program as JsxNode).body, null);
  return objects;
}
