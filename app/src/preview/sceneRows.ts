// The scene tree's records and its rows: which objects show, in which order, at which depth.
// Ids come from the preview, so they are looked up in Maps and Sets only; each node is visited once,
// so a parent cycle or repeated ids cannot hang the page.
import { isPlainRecord, listOf, ownValue, textOf, type OutsideRecord } from "../agent/outside";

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
  // Read member by member rather than through a wrapper: a large scene is read every poll.
  if (!isPlainRecord(raw)) return undefined;
  const id = textOf(ownValue(raw, "id"));
  if (id === undefined) return undefined;
  const read: SceneNode = {
    id,
    parent: textOf(ownValue(raw, "parent")) ?? null,
    type: textOf(ownValue(raw, "type")) ?? "",
    visible: ownValue(raw, "visible") !== false,
  };
  const name = textOf(ownValue(raw, "name"));
  const source = textOf(ownValue(raw, "source"));
  if (name !== undefined) read.name = name;
  if (source !== undefined) read.source = source;
  if (ownValue(raw, "rig") === true) read.rig = true;
  return read;
}

export function sameSceneNode(a: SceneNode, b: SceneNode): boolean {
  return (
    a.id === b.id &&
    a.parent === b.parent &&
    a.type === b.type &&
    a.name === b.name &&
    a.source === b.source &&
    a.visible === b.visible &&
    a.rig === b.rig
  );
}

/**
 * A `tree` answer's nodes; null when they read the same as the nodes shown, so that polling leaves
 * an unchanged panel as it is.
 */
export function changedSceneNodes(
  fields: OutsideRecord,
  shown: readonly SceneNode[] | null,
): SceneNode[] | null {
  const nodes = listOf(fields.value("nodes"), readSceneNode);
  const same =
    shown !== null &&
    nodes.length === shown.length &&
    nodes.every((node, i) => sameSceneNode(node, shown[i]));
  return same ? null : nodes;
}

const contains = (text: string | undefined, filter: string) => text?.toLowerCase().includes(filter) === true;

function matches(node: SceneNode, filter: string): boolean {
  return contains(node.name, filter) || contains(node.type, filter) || contains(node.source, filter);
}

/**
 * Nodes are handled by their place in the list and ids by the place of their first node, so the
 * walk works on number arrays instead of allocating per node: a 10,000-object scene redraws often.
 */
export function buildSceneRows(nodes: readonly SceneNode[], options: SceneRowOptions): SceneRow[] {
  const shown = options.showRig ? nodes : nodes.filter((node) => !node.rig);
  const count = shown.length;
  // The first node with an id stands for it as a parent.
  const firstOf = new Map<string, number>();
  const idOf = new Int32Array(count);
  for (let i = 0; i < count; i++) {
    const id = shown[i].id;
    const first = firstOf.get(id);
    if (first === undefined) firstOf.set(id, i);
    idOf[i] = first ?? i;
  }

  // Children as linked lists in list order, keyed by the parent id's first node.
  const parentOf = new Int32Array(count).fill(-1);
  const firstChild = new Int32Array(count).fill(-1);
  const lastChild = new Int32Array(count).fill(-1);
  const nextSibling = new Int32Array(count).fill(-1);
  const roots: number[] = [];
  for (let i = 0; i < count; i++) {
    const parentId = shown[i].parent;
    const parent = parentId === null ? undefined : firstOf.get(parentId);
    if (parent === undefined) {
      roots.push(i);
      continue;
    }
    parentOf[i] = parent;
    if (lastChild[parent] < 0) firstChild[parent] = i;
    else nextSibling[lastChild[parent]] = i;
    lastChild[parent] = i;
  }

  const filter = options.filter.trim().toLowerCase();
  let kept: Uint8Array | null = null;
  if (filter !== "") {
    kept = new Uint8Array(count);
    const pathMark = new Int32Array(count);
    for (let i = 0; i < count; i++) {
      if (!matches(shown[i], filter)) continue;
      const mark = i + 1;
      for (let at = i; at >= 0 && pathMark[idOf[at]] !== mark; at = parentOf[at]) {
        pathMark[idOf[at]] = mark;
        if (kept[at]) break;
        kept[at] = 1;
      }
    }
  }

  const rows: SceneRow[] = [];
  const emitted = new Uint8Array(count);
  const onPath = new Uint8Array(count);
  const below: number[] = [];
  // An explicit stack: a deep scene must not exhaust the call stack. A negative entry leaves the
  // path of the id whose first node is at -entry - 1.
  const stack: number[] = [];
  const depths: number[] = [];
  for (let r = roots.length - 1; r >= 0; r--) {
    stack.push(roots[r]);
    depths.push(0);
  }
  while (stack.length > 0) {
    const at = stack.pop()!;
    const depth = depths.pop()!;
    if (at < 0) {
      onPath[-at - 1] = 0;
      continue;
    }
    const id = idOf[at];
    if ((kept !== null && !kept[at]) || emitted[at] || onPath[id]) continue;
    emitted[at] = 1;
    below.length = 0;
    for (let child = firstChild[id]; child >= 0; child = nextSibling[child]) {
      if ((kept === null || kept[child]) && !emitted[child] && idOf[child] !== id && !onPath[idOf[child]]) {
        below.push(child);
      }
    }
    const node = shown[at];
    const hasChildren = below.length > 0;
    const expanded = hasChildren && (filter !== "" || !options.collapsed.has(node.id));
    rows.push({ node, depth, hasChildren, expanded });
    if (!expanded) continue;
    onPath[id] = 1;
    stack.push(-id - 1);
    depths.push(depth);
    for (let b = below.length - 1; b >= 0; b--) {
      stack.push(below[b]);
      depths.push(depth + 1);
    }
  }
  return rows;
}
