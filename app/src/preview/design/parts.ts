// The UI parts the preview lists: reading them from its answers, naming them, and finding the
// interfaces and the one that holds a part. Walks visit each part once, so a parent cycle or a
// repeated id from the preview cannot hang the page.
import { outside, textOf, type OutsideRecord } from "../../agent/outside";

export interface UiNode {
  id: string;
  parent?: string;
  use: string;
  signature?: string;
  kind?: string;
  name?: string;
  visible: boolean;
}

export interface UiSelection {
  source: string;
  signature: string;
  id?: string;
}

function optional<K extends string>(key: K, value: string | undefined): Partial<Record<K, string>> {
  return value === undefined ? {} : ({ [key]: value } as Record<K, string>);
}

/** One node of a `ui-tree` answer; none without an id or a use. */
export function readUiNode(item: unknown): UiNode | undefined {
  const node = outside(item);
  const id = node.text("id");
  const use = node.text("use");
  if (id === undefined || use === undefined) return undefined;
  return {
    id,
    use,
    ...optional("parent", node.text("parent")),
    ...optional("signature", node.text("signature")),
    ...optional("kind", node.text("kind")),
    ...optional("name", node.text("name")),
    visible: node.boolean("visible") ?? true,
  };
}

export function readUiNodes(fields: OutsideRecord, name: string): UiNode[] {
  return fields.list(name, readUiNode);
}

/** The nodes whose parent is absent or not among the nodes, in list order. */
export function interfacesOf(nodes: readonly UiNode[]): UiNode[] {
  const ids = new Set(nodes.map((node) => node.id));
  return nodes.filter((node) => node.parent === undefined || !ids.has(node.parent));
}

/** The top of the part with this id and use (or else the first with the use); none when absent. */
export function interfaceOf(nodes: readonly UiNode[], use: string, id?: string): UiNode | undefined {
  const byId = new Map<string, UiNode>();
  for (const node of nodes) if (!byId.has(node.id)) byId.set(node.id, node);
  let current =
    (id === undefined ? undefined : nodes.find((node) => node.id === id && node.use === use)) ??
    nodes.find((node) => node.use === use);
  const seen = new Set<UiNode>();
  while (current && !seen.has(current)) {
    seen.add(current);
    const parent = current.parent === undefined ? undefined : byId.get(current.parent);
    if (!parent) return current;
    current = parent;
  }
  // A cycle has no top: the part found first stands for it.
  return current;
}

/** A part and all its descendants, depth first in list order, each once, with its depth. */
export function partsUnder(nodes: readonly UiNode[], top: UiNode): { node: UiNode; depth: number }[] {
  const children = new Map<string, UiNode[]>();
  for (const node of nodes) {
    if (node.parent === undefined) continue;
    const list = children.get(node.parent) ?? [];
    list.push(node);
    children.set(node.parent, list);
  }
  const rows: { node: UiNode; depth: number }[] = [];
  const seen = new Set<UiNode>();
  const visitedIds = new Set<string>();
  const stack: { node: UiNode; depth: number }[] = [{ node: top, depth: 0 }];
  while (stack.length > 0) {
    const entry = stack.pop()!;
    if (seen.has(entry.node)) continue;
    seen.add(entry.node);
    rows.push(entry);
    // Children are listed under the first part that carries an id.
    if (visitedIds.has(entry.node.id)) continue;
    visitedIds.add(entry.node.id);
    const below = children.get(entry.node.id) ?? [];
    for (let i = below.length - 1; i >= 0; i--) stack.push({ node: below[i], depth: entry.depth + 1 });
  }
  return rows;
}

const leadingKind = /^(panel|button|slider|toggle|label|segmented|progress) /i;

/** The node's name without its leading kind word, else its kind, else "Part". */
export function partLabel(node: Pick<UiNode, "name" | "kind">): string {
  const rest = node.name === undefined ? "" : node.name.replace(leadingKind, "");
  return rest || node.kind || "Part";
}

/** The inspector's title: the kind and the first non-empty title, label or text. */
export function partTitle(
  kind: string | undefined,
  props: readonly { name: string; value: unknown }[],
): string {
  const named = props
    .filter((prop) => prop.name === "title" || prop.name === "label" || prop.name === "text")
    .map((prop) => textOf(prop.value))
    .find((text) => text !== undefined && text !== "");
  if (named === undefined) return kind || "Part";
  return `${kind || "Part"} “${named}”`;
}

/** A source location without its end, so two answers about one element compare equal. */
export function sourceStart(source: string): string {
  return source.replace(/-\d+:\d+$/, "");
}
