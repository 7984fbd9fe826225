// The UI kit's parts in a project's JSX, as the agent and the preview both see them: the elements,
// their places in the file and their signatures. One signature function serves both, so a part the
// preview lists is found again by the agent.
import { createHash } from "node:crypto";
import { parse } from "@babel/parser";

export interface JsxNode {
  type: string;
  start?: number | null;
  end?: number | null;
  loc?: { start: { line: number; column: number }; end: { line: number; column: number } } | null;
  [member: string]: unknown;
}

export const KIT_KINDS = [
  "Panel",
  "Row",
  "Column",
  "Button",
  "Slider",
  "Toggle",
  "Label",
  "Segmented",
  "Progress",
  "Spacer",
  "Divider",
] as const;

const kitKinds = new Set<string>(KIT_KINDS);

export function isKitKind(tag: string | undefined): boolean {
  return tag !== undefined && kitKinds.has(tag);
}

/** The module's syntax tree; null when the code cannot be read. */
export function parseModule(code: string): JsxNode | null {
  try {
    return parse(code, { sourceType: "module", plugins: ["jsx"], errorRecovery: true }) as unknown as JsxNode;
  } catch {
    return null;
  }
}

export function tagOf(element: JsxNode): string | undefined {
  const name = (element.openingElement as JsxNode | undefined)?.name as JsxNode | undefined;
  return name?.type === "JSXIdentifier" && typeof name.name === "string" ? name.name : undefined;
}

export function attributesOf(element: JsxNode): JsxNode[] {
  const list = ((element.openingElement as JsxNode).attributes as JsxNode[]) ?? [];
  return list.filter((attribute) => attribute.type === "JSXAttribute");
}

export function attributeName(attribute: JsxNode): string | undefined {
  const name = (attribute.name as JsxNode | undefined)?.name;
  return typeof name === "string" ? name : undefined;
}

/** "file:line:col-line:col", lines and columns counted from 1. */
export function sourceOf(file: string, node: JsxNode): string {
  const { start, end } = node.loc!;
  return `${file}:${start.line}:${start.column + 1}-${end.line}:${end.column + 1}`;
}

/**
 * The element's signature: its kind, its prop names and a digest of its opening tag. Any change of
 * the tag changes it, so a stale selection is noticed. It holds "&", "=" and "+" by design.
 */
export function signatureOf(code: string, element: JsxNode): string {
  const opening = element.openingElement as JsxNode;
  const text = code.slice(opening.start!, opening.end!).replace(/\s+/g, " ");
  const digest = createHash("sha256").update(text).digest("hex").slice(0, 12);
  const names = attributesOf(element)
    .map(attributeName)
    .filter((name): name is string => name !== undefined);
  return `${tagOf(element) ?? "?"}&props=${names.join(",")}+code=${digest}`;
}

/** Every JSX element of the tree with the nearest enclosing JSX element, in source order. */
export function jsxElements(root: JsxNode): { element: JsxNode; parent: JsxNode | null }[] {
  const found: { element: JsxNode; parent: JsxNode | null }[] = [];
  const visit = (node: unknown, parent: JsxNode | null): void => {
    if (Array.isArray(node)) {
      for (const item of node) visit(item, parent);
      return;
    }
    if (!node || typeof node !== "object") return;
    const current = node as JsxNode;
    let next = parent;
    if (current.type === "JSXElement") {
      found.push({ element: current, parent });
      next = current;
    }
    for (const [key, value] of Object.entries(current)) {
      if (key !== "loc" && key !== "start" && key !== "end" && typeof value === "object") visit(value, next);
    }
  };
  visit(root, null);
  return found;
}

/** A literal value of an attribute: texts, finite numbers, booleans and lists of these. */
export function literalValue(value: JsxNode | null | undefined): { value: unknown } | null {
  if (!value) return { value: true };
  if (value.type === "StringLiteral") return { value: value.value };
  if (value.type === "JSXExpressionContainer") return expressionLiteral(value.expression as JsxNode);
  return null;
}

/** A literal expression: a text, number or boolean, a negated number, or a flat list of these. */
export function expressionLiteral(node: JsxNode): { value: unknown } | null {
  switch (node.type) {
    case "NumericLiteral":
    case "StringLiteral":
    case "BooleanLiteral":
      return { value: node.value };
    case "UnaryExpression": {
      const inner = expressionLiteral(node.argument as JsxNode);
      return node.operator === "-" && inner && typeof inner.value === "number"
        ? { value: -inner.value }
        : null;
    }
    case "ArrayExpression": {
      const items: unknown[] = [];
      for (const item of node.elements as (JsxNode | null)[]) {
        const read = item ? expressionLiteral(item) : null;
        if (!read || Array.isArray(read.value)) return null;
        items.push(read.value);
      }
      return { value: items };
    }
    default:
      return null;
  }
}

/** The theme entry an attribute refers to (`theme.name`), if any. */
export function themeToken(value: JsxNode | null | undefined): string | undefined {
  if (value?.type !== "JSXExpressionContainer") return undefined;
  const expression = value.expression as JsxNode;
  if (expression.type !== "MemberExpression" || expression.computed) return undefined;
  const object = expression.object as JsxNode;
  const property = expression.property as JsxNode;
  if (object.type !== "Identifier" || object.name !== "theme" || property.type !== "Identifier")
    return undefined;
  return typeof property.name === "string" ? property.name : undefined;
}
