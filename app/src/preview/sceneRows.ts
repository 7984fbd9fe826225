// The scene tree's records and its rows: which objects show, in which order, at which depth.
// Ids come from the preview, so they are looked up in Maps and Sets only; each node is visited once,
// so a parent cycle or repeated ids cannot hang the page.
import { listOf, outside, type OutsideRecord } from "../agent/outside";

export interface SceneNode {
  id: string;
  parent: string | null;
  type: string;
  name?: string;
  source?: string;
  visible: boolean;
  rig?: boolean;
}

export interface SceneRow {
  node: SceneNode;
  depth: number;
  hasChildren: boolean;
  expanded: boolean;
}

export interface SceneRowOptions {
  collapsed: ReadonlySet<string>;
  filter: string;
  showRig: boolean;
}

/** A node as the preview reported it, read by type; without a text `id` there is none. */
export function readSceneNode(raw: unknown): SceneNode | undefined {
  const node = outside(raw);
  const id = node.text("id");
  if (id === undefined) return undefined;
  const read: SceneNode = {
    id,
    parent: node.text("parent") ?? null,
    type: node.text("type") ?? "",
    visible: node.boolean("visible") !== false,
  };
  const name = node.text("name");
  const source = node.text("source");
  if (name !== undefined) read.name = name;
  if (source !== undefined) read.source = source;
  if (node.boolean("rig") === true) read.rig = true;
  return read;
}

/** The JSON text of a value, or undefined for one that has none (a cycle, a big integer). */
function jsonText(value: unknown): string | undefined {
  try {
    return JSON.stringify(value);
  } catch {
    return undefined;
  }
}

/**
 * A `tree` answer's nodes and the JSON text of its list; null when that text equals the one
 * shown, so that polling leaves an unchanged panel as it is without reading the list again.
 */
export function changedSceneNodes(
  fields: OutsideRecord,
  shownText: string | null,
): { nodes: SceneNode[]; text: string } | null {
  const raw = fields.value("nodes");
  const rawText = jsonText(raw === undefined ? [] : raw);
  if (rawText !== undefined && rawText === shownText) return null;
  const nodes = listOf(raw, readSceneNode);
  return { nodes, text: rawText ?? JSON.stringify(nodes) };
}

function matches(node: SceneNode, filter: string): boolean {
  return [node.name, node.type, node.source].some((text) => text?.toLowerCase().includes(filter));
}

export function buildSceneRows(nodes: readonly SceneNode[], options: SceneRowOptions): SceneRow[] {
  const shown = options.showRig ? nodes : nodes.filter((node) => !node.rig);
  // The first node with an id stands for it as a parent.
  const byId = new Map<string, SceneNode>();
  for (const node of shown) if (!byId.has(node.id)) byId.set(node.id, node);

  const roots: SceneNode[] = [];
  const children = new Map<string, SceneNode[]>();
  for (const node of shown) {
    if (node.parent === null || !byId.has(node.parent)) {
      roots.push(node);
      continue;
    }
    const group = children.get(node.parent);
    if (group) group.push(node);
    else children.set(node.parent, [node]);
  }

  const filter = options.filter.trim().toLowerCase();
  let kept: Set<SceneNode> | null = null;
  if (filter !== "") {
    kept = new Set();
    for (const node of shown) {
      if (!matches(node, filter)) continue;
      const path = new Set<string>();
      for (let at: SceneNode | undefined = node; at && !path.has(at.id);) {
        path.add(at.id);
        if (kept.has(at)) break;
        kept.add(at);
        at = at.parent === null ? undefined : byId.get(at.parent);
      }
    }
  }
  const isKept = (node: SceneNode) => kept === null || kept.has(node);

  const rows: SceneRow[] = [];
  const emitted = new Set<SceneNode>();
  const onPath = new Set<string>();
  // An explicit stack: a deep scene must not exhaust the call stack.
  type Step = { node: SceneNode; depth: number } | { leave: string };
  const stack: Step[] = [];
  const pushAll = (group: readonly SceneNode[], depth: number) => {
    for (let i = group.length - 1; i >= 0; i--) stack.push({ node: group[i], depth });
  };
  pushAll(roots, 0);
  while (stack.length > 0) {
    const step = stack.pop()!;
    if ("leave" in step) {
      onPath.delete(step.leave);
      continue;
    }
    const { node, depth } = step;
    if (!isKept(node) || emitted.has(node) || onPath.has(node.id)) continue;
    emitted.add(node);
    const below = (children.get(node.id) ?? []).filter(
      (child) => isKept(child) && !emitted.has(child) && child.id !== node.id && !onPath.has(child.id),
    );
    const hasChildren = below.length > 0;
    const expanded = hasChildren && (filter !== "" || !options.collapsed.has(node.id));
    rows.push({ node, depth, hasChildren, expanded });
    if (!expanded) continue;
    onPath.add(node.id);
    stack.push({ leave: node.id });
    pushAll(below, depth + 1);
  }
  return rows;
}
