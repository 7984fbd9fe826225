// The designer's edits of kit parts in the project's JSX: finding a part by its place and signature,
// describing it, and rewriting the code for each edit. Values are written only as literals (or a
// theme entry by name), so nothing typed in the designer becomes code in the project.
import { posix } from "node:path";
import { badRequest, conflict } from "../lib/http.ts";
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
  themeToken,
  type JsxNode,
} from "../lib/ui-jsx.ts";

export const staleElementMessage =
  "That part is no longer where it was in the code (the file changed). Select it again in the preview.";

export const INSERT_KINDS = [
  "Button",
  "Slider",
  "Toggle",
  "Segmented",
  "Progress",
  "Label",
  "Divider",
  "Spacer",
  "Row",
  "Column",
] as const;

const CONTAINERS = new Set(["Panel", "Row", "Column"]);

const NEW_PARTS: Record<string, string> = {
  Button: `<Button label="Button" />`,
  Slider: `<Slider label="Slider" />`,
  Toggle: `<Toggle label="Toggle" />`,
  Segmented: `<Segmented options={["One", "Two", "Three"]} />`,
  Progress: `<Progress label="Progress" value={0.5} />`,
  Label: `<Label text="Text" />`,
  Divider: `<Divider />`,
  Spacer: `<Spacer />`,
  Row: `<Row>\n</Row>`,
  Column: `<Column>\n</Column>`,
  Panel: `<Panel title="Panel" position={[0.5, 1.3, -0.6]}>\n</Panel>`,
};

export interface Location {
  file: string;
  line: number;
  column: number;
}

export function parseSource(source: unknown): Location {
  const match = typeof source === "string" ? /^(.+):(\d+):(\d+)-(\d+):(\d+)$/.exec(source) : null;
  if (!match) throw badRequest("source must be a source location");
  return { file: match[1], line: Number(match[2]), column: Number(match[3]) };
}

export interface Found {
  root: JsxNode;
  element: JsxNode;
  parent: JsxNode | null;
}

function elementsOf(code: string): { element: JsxNode; parent: JsxNode | null }[] {
  const root = parseModule(code);
  return root ? jsxElements(root) : [];
}

/** The element that starts at the location and still has the signature; 409 otherwise. */
export function findElement(code: string, at: Location, signature: string): Found {
  const root = parseModule(code);
  const match = (root ? jsxElements(root) : []).find(
    ({ element }) => element.loc?.start.line === at.line && element.loc.start.column + 1 === at.column,
  );
  if (!root || !match || signatureOf(code, match.element) !== signature) throw conflict(staleElementMessage);
  return { root, ...match };
}

export interface UiPropInfo {
  name: string;
  value: unknown;
  literal: boolean;
  token?: string;
  code: string;
}

export function describeElement(code: string, file: string, { element, parent }: Found) {
  const kind = tagOf(element) ?? "";
  const props: UiPropInfo[] = attributesOf(element).map((attribute) => {
    const value = attribute.value as JsxNode | null;
    const literal = literalValue(value);
    const token = themeToken(value);
    return {
      name: attributeName(attribute) ?? "",
      value: literal ? literal.value : null,
      literal: literal !== null,
      ...(token === undefined ? {} : { token }),
      code: code.slice(attribute.start!, attribute.end!),
    };
  });
  return {
    source: sourceOf(file, element),
    signature: signatureOf(code, element),
    code: code.slice(element.start!, element.end!),
    kind,
    props,
    movable: parent !== null,
    container: CONTAINERS.has(kind),
  };
}

/** A value the designer may write: a text, a finite number, a boolean, or a list of these. */
function isLiteral(value: unknown, nested = false): boolean {
  if (typeof value === "string" || typeof value === "boolean") return true;
  if (typeof value === "number") return Number.isFinite(value);
  if (Array.isArray(value) && !nested) return value.every((item) => isLiteral(item, true));
  return false;
}

const PROP_NAME = /^[A-Za-z_$][\w$]*$/;
const PLAIN_TEXT = /^[^"\\{}<>&\r\n]*$/;

/** The attribute's code for a value; 400 for anything that is not a literal or a known theme entry. */
export function attributeCode(name: string, value: unknown, themeNames: readonly string[]): string {
  if (!PROP_NAME.test(name)) throw badRequest(`not a prop name: ${name}`);
  if (value && typeof value === "object" && !Array.isArray(value)) {
    const token = (value as { token?: unknown }).token;
    if (typeof token !== "string" || !themeNames.includes(token) || !PROP_NAME.test(token))
      throw badRequest("token must name an entry of the theme");
    return `${name}={theme.${token}}`;
  }
  if (!isLiteral(value)) throw badRequest(`the value of ${name} must be a literal`);
  if (typeof value === "string" && PLAIN_TEXT.test(value)) return `${name}="${value}"`;
  return `${name}={${JSON.stringify(value)}}`;
}

interface Splice {
  from: number;
  to: number;
  text: string;
}

function applySplices(code: string, splices: Splice[]): string {
  let out = code;
  for (const splice of [...splices].sort((a, b) => b.from - a.from))
    out = out.slice(0, splice.from) + splice.text + out.slice(splice.to);
  return out;
}

/** The start of the element's line when only blanks stand before it there, else the element's start. */
function lineStart(code: string, offset: number): number {
  let at = offset;
  while (at > 0 && (code[at - 1] === " " || code[at - 1] === "\t")) at--;
  return at > 0 && code[at - 1] === "\n" ? at - 1 : offset;
}

function indentOf(code: string, offset: number): string {
  const start = code.lastIndexOf("\n", offset - 1) + 1;
  return /^[ \t]*/.exec(code.slice(start, offset))![0];
}

function reindent(text: string, indent: string): string {
  return text.replace(/\n/g, `\n${indent}`);
}

/** Sets or removes props on the opening tag. */
function propSplices(
  code: string,
  element: JsxNode,
  values: Record<string, unknown>,
  themeNames: string[],
): Splice[] {
  const attributes = attributesOf(element);
  const opening = element.openingElement as JsxNode;
  const name = opening.name as JsxNode;
  const splices: Splice[] = [];
  const added: string[] = [];
  for (const [prop, value] of Object.entries(values)) {
    const existing = attributes.find((attribute) => attributeName(attribute) === prop);
    if (value === null) {
      if (!PROP_NAME.test(prop)) throw badRequest(`not a prop name: ${prop}`);
      if (existing) {
        let from = existing.start!;
        while (from > 0 && /\s/.test(code[from - 1])) from--;
        splices.push({ from, to: existing.end!, text: "" });
      }
      continue;
    }
    const text = attributeCode(prop, value, themeNames);
    if (existing) splices.push({ from: existing.start!, to: existing.end!, text });
    else added.push(text);
  }
  if (added.length > 0) {
    const after = attributes.at(-1)?.end ?? name.end!;
    splices.push({ from: after, to: after, text: ` ${added.join(" ")}` });
  }
  return splices;
}

function siblingsOf(parent: JsxNode): JsxNode[] {
  return ((parent.children as JsxNode[]) ?? []).filter((child) => child.type === "JSXElement");
}

function contains(outer: JsxNode, inner: JsxNode): boolean {
  return inner.start! >= outer.start! && inner.end! <= outer.end!;
}

/** Where to insert code inside a container: before its closing tag, on a line of its own. */
function insideInsertion(code: string, element: JsxNode, text: string): { splice: Splice; at: number } {
  const closing = element.closingElement as JsxNode | null;
  const indent = indentOf(code, element.start!);
  const inner = `${indent}  `;
  if (!closing) {
    // A self-closing container gets a closing tag.
    const opening = element.openingElement as JsxNode;
    const tag = tagOf(element);
    const head = code.slice(opening.start!, opening.end!).replace(/\s*\/>$/, ">");
    const block = `${head}\n${inner}`;
    return {
      splice: {
        from: element.start!,
        to: element.end!,
        text: `${block}${reindent(text, inner)}\n${indent}</${tag}>`,
      },
      at: element.start! + block.length,
    };
  }
  const from = lineStart(code, closing.start!);
  const prefix = `\n${inner}`;
  return { splice: { from, to: from, text: `${prefix}${reindent(text, inner)}` }, at: from + prefix.length };
}

export interface EditResult {
  code: string;
  /** Where the edited part starts in the new code; none when it is gone. */
  at: number | null;
}

export interface UiEditBody {
  op?: unknown;
  [member: string]: unknown;
}

function importKinds(code: string, file: string, kinds: string[]): string {
  const missing = kinds.filter((kind) => !new RegExp(`import[^;]*\\b${kind}\\b[^;]*from`).test(code));
  if (missing.length === 0) return code;
  let from = posix.relative(posix.dirname(file), "ui/components/index.jsx");
  if (!from.startsWith(".")) from = `./${from}`;
  return `import { ${missing.join(", ")} } from "${from}";\n${code}`;
}

/** The file's text after one designer edit. */
export function editCode(
  code: string,
  file: string,
  found: Found,
  edit: UiEditBody,
  themeNames: string[],
): EditResult {
  const { element, parent } = found;
  const kind = tagOf(element) ?? "";
  switch (edit.op) {
    case "set": {
      if (typeof edit.name !== "string") throw badRequest("name must be a text");
      return {
        code: applySplices(code, propSplices(code, element, { [edit.name]: edit.value ?? null }, themeNames)),
        at: element.start!,
      };
    }
    case "props": {
      const values = edit.values;
      if (!values || typeof values !== "object" || Array.isArray(values))
        throw badRequest("values must be a record");
      return {
        code: applySplices(code, propSplices(code, element, values as Record<string, unknown>, themeNames)),
        at: element.start!,
      };
    }
    case "move": {
      if (edit.by !== 1 && edit.by !== -1) throw badRequest("by must be -1 or 1");
      if (!parent) throw badRequest("this part cannot be moved");
      const siblings = siblingsOf(parent);
      const index = siblings.indexOf(element);
      const other = siblings[index + edit.by];
      if (!other) return { code, at: element.start! };
      const [first, second] = edit.by === 1 ? [element, other] : [other, element];
      const firstText = code.slice(first.start!, first.end!);
      const secondText = code.slice(second.start!, second.end!);
      const between = code.slice(first.end!, second.start!);
      const next = code.slice(0, first.start!) + secondText + between + firstText + code.slice(second.end!);
      const at = edit.by === 1 ? first.start! + secondText.length + between.length : first.start!;
      return { code: next, at };
    }
    case "duplicate": {
      if (!parent) throw badRequest("this part cannot be duplicated");
      const text = code.slice(element.start!, element.end!);
      const copy = `\n${indentOf(code, element.start!)}${text}`;
      return { code: code.slice(0, element.end!) + copy + code.slice(element.end!), at: element.start! };
    }
    case "remove": {
      if (!parent) throw badRequest("this part cannot be removed");
      return { code: code.slice(0, lineStart(code, element.start!)) + code.slice(element.end!), at: null };
    }
    case "insert": {
      const newKind = edit.kind;
      const where = edit.where;
      const allowed =
        (INSERT_KINDS as readonly string[]).includes(String(newKind)) ||
        (newKind === "Panel" && where === "after");
      if (typeof newKind !== "string" || !allowed) throw badRequest("kind must be a part of the kit");
      const text = NEW_PARTS[newKind];
      let result: EditResult;
      if (where === "inside") {
        if (!CONTAINERS.has(kind)) throw badRequest("parts can only be added inside a panel, row or column");
        const { splice, at } = insideInsertion(code, element, text);
        result = { code: applySplices(code, [splice]), at };
      } else if (where === "after") {
        if (!parent && newKind !== "Panel") throw badRequest("nothing can be added after this part");
        const indent = indentOf(code, element.start!);
        const prefix = `\n${indent}`;
        result = {
          code: code.slice(0, element.end!) + prefix + reindent(text, indent) + code.slice(element.end!),
          at: element.end! + prefix.length,
        };
        if (!parent) {
          // A panel beside a top-level panel: both go into a fragment.
          const head = `<>\n${indent}  `;
          const first = reindent(code.slice(element.start!, element.end!), "  ");
          const separator = `\n${indent}  `;
          const wrapped = `${head}${first}${separator}${reindent(text, `${indent}  `)}\n${indent}</>`;
          result = {
            code: code.slice(0, element.start!) + wrapped + code.slice(element.end!),
            at: element.start! + head.length + first.length + separator.length,
          };
        }
      } else throw badRequest("where must be inside or after");
      const imported = importKinds(result.code, file, [newKind]);
      return { code: imported, at: result.at! + (imported.length - result.code.length) };
    }
    case "place": {
      const target = edit.target as { source?: unknown; signature?: unknown } | undefined;
      const where = edit.where;
      if (!parent) throw badRequest("this part cannot be moved");
      if (typeof target?.signature !== "string") throw badRequest("target must name a part");
      if (where !== "inside" && where !== "before" && where !== "after")
        throw badRequest("where must be inside, before or after");
      const targetAt = parseSource(target.source);
      if (targetAt.file !== file) throw badRequest("a part can only be placed in its own file");
      const onto = findElement(code, targetAt, target.signature).element;
      const ontoEntry = jsxElements(found.root).find((entry) => entry.element.start === onto.start);
      if (contains(element, onto)) throw badRequest("a part cannot be placed inside itself");
      if (where === "inside" && !CONTAINERS.has(tagOf(onto) ?? ""))
        throw badRequest("parts can only be placed inside a panel, row or column");
      if (where !== "inside" && !ontoEntry?.parent)
        throw badRequest("nothing can be placed beside this part");
      const text = code.slice(element.start!, element.end!);
      const removeFrom = lineStart(code, element.start!);
      const removed = code.slice(0, removeFrom) + code.slice(element.end!);
      const shift = (offset: number) =>
        offset >= element.end! ? offset - (element.end! - removeFrom) : offset;
      const reparsed = findElement(
        removed,
        locationIn(removed, shift(onto.start!), file),
        signatureOf(code, onto),
      );
      const moved = reparsed.element;
      if (where === "inside") {
        const { splice, at } = insideInsertion(removed, moved, text);
        return { code: applySplices(removed, [splice]), at };
      }
      const indent = indentOf(removed, moved.start!);
      if (where === "before") {
        const block = `${text}\n${indent}`;
        return {
          code: removed.slice(0, moved.start!) + block + removed.slice(moved.start!),
          at: moved.start!,
        };
      }
      const prefix = `\n${indent}`;
      return {
        code: removed.slice(0, moved.end!) + prefix + text + removed.slice(moved.end!),
        at: moved.end! + prefix.length,
      };
    }
    default:
      throw badRequest("op must be one of set, props, move, duplicate, remove, insert, place");
  }
}

/** The line and column of an offset, as a location in the file. */
function locationIn(code: string, offset: number, file: string): Location {
  const before = code.slice(0, offset);
  const line = before.split("\n").length;
  return { file, line, column: offset - (before.lastIndexOf("\n") + 1) + 1 };
}

/** The place and signature of the element that starts at `at` in the new code. */
export function selectionAt(
  code: string,
  file: string,
  at: number | null,
): { source: string; signature: string } | undefined {
  if (at === null) return undefined;
  const entry = elementsOf(code).find(({ element }) => element.start === at);
  return entry
    ? { source: sourceOf(file, entry.element), signature: signatureOf(code, entry.element) }
    : undefined;
}

export function kitElementsOf(code: string): JsxNode[] {
  return elementsOf(code)
    .map(({ element }) => element)
    .filter((element) => isKitKind(tagOf(element)));
}
