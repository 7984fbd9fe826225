// The live scene hierarchy beside the preview: polls the frame for its objects, and a click on a row
// hands the object to the page, which outlines it and opens its code.
import { ChevronDown, ChevronRight, EyeOff } from "lucide-react";
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { parseSourceLocation } from "../code/sourceLocation";
import { postToPreview, usePreviewMessages, type PreviewFrameRef } from "./bridge";
import { buildSceneRows, changedSceneNodes, sameSceneNode, type SceneNode, type SceneRow } from "./sceneRows";

export const treePollMs = 1000;

export interface SceneTreePanelProps {
  frame: PreviewFrameRef;
  selectedId: string | null;
  onSelect: (node: SceneNode) => void;
}

/** "<file name>:<line>" of a parsable source, else null. */
function sourceLabel(source: string | undefined): string | null {
  const range = parseSourceLocation(source);
  return range ? `${range.file.split("/").pop()}:${range.from.line}` : null;
}

function rowTitle(node: SceneNode): string {
  return node.source !== undefined
    ? `${node.type} — ${node.source}`
    : `${node.type} (not written by JSX in this project)`;
}

interface RowProps {
  row: SceneRow;
  selected: boolean;
  onToggle: (id: string) => void;
  onSelect: (node: SceneNode) => void;
}

// Every poll that changes the scene brings new node records: a row redraws only when what it shows
// differs, so one renamed object in a large scene redraws one row.
const sameRow = (before: RowProps, after: RowProps) =>
  before.selected === after.selected &&
  before.onToggle === after.onToggle &&
  before.onSelect === after.onSelect &&
  before.row.depth === after.row.depth &&
  before.row.hasChildren === after.row.hasChildren &&
  before.row.expanded === after.row.expanded &&
  sameSceneNode(before.row.node, after.row.node);

const Row = memo(function Row({ row, selected, onToggle, onSelect }: RowProps) {
  const { node, depth, hasChildren, expanded } = row;
  const where = sourceLabel(node.source);
  return (
    <div
      role="treeitem"
      aria-level={depth + 1}
      aria-selected={selected}
      aria-expanded={hasChildren ? expanded : undefined}
      title={rowTitle(node)}
      className={`flex cursor-pointer items-center gap-1 py-0.5 pr-2 hover:bg-neutral-900 aria-selected:bg-sky-900/60 ${node.visible ? "" : "opacity-50"}`}
      style={{ paddingLeft: 4 + 12 * depth }}
      onClick={() => onSelect(node)}
    >
      {hasChildren ? (
        <button
          type="button"
          aria-label={expanded ? "Collapse" : "Expand"}
          className="text-neutral-500 hover:text-neutral-200"
          onClick={(event) => {
            event.stopPropagation();
            onToggle(node.id);
          }}
        >
          {expanded ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
        </button>
      ) : (
        <span className="inline-block w-3" />
      )}
      <span className="min-w-0 truncate">
        {node.name || node.type}
        {node.name ? <span className="ml-1 text-neutral-500">{node.type}</span> : null}
      </span>
      {!node.visible && <EyeOff size={11} aria-label="hidden" className="shrink-0 text-neutral-500" />}
      {where && <span className="ml-auto shrink-0 text-neutral-500">{where}</span>}
    </div>
  );
}, sameRow);

export function SceneTreePanel({ frame, selectedId, onSelect }: SceneTreePanelProps) {
  const [nodes, setNodes] = useState<SceneNode[] | null>(null);
  const shown = useRef<SceneNode[] | null>(null);
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set());
  const [filter, setFilter] = useState("");
  const [showRig, setShowRig] = useState(false);

  useEffect(() => {
    const ask = () => postToPreview(frame.current, "tree");
    ask();
    const timer = window.setInterval(ask, treePollMs);
    return () => window.clearInterval(timer);
  }, [frame]);

  usePreviewMessages(frame, ({ op, fields }) => {
    if (op !== "tree") return;
    const changed = changedSceneNodes(fields, shown.current);
    if (!changed) return;
    shown.current = changed;
    setNodes(changed);
  });

  const rows = useMemo(
    () => (nodes ? buildSceneRows(nodes, { collapsed, filter, showRig }) : []),
    [nodes, collapsed, filter, showRig],
  );
  const hasRig = nodes?.some((node) => node.rig) ?? false;

  const toggle = useCallback(
    (id: string) =>
      setCollapsed((current) => {
        const next = new Set(current);
        if (!next.delete(id)) next.add(id);
        return next;
      }),
    [],
  );
  // The page may hand a new function each render; the rows keep one that calls the latest.
  const latestSelect = useRef(onSelect);
  useEffect(() => {
    latestSelect.current = onSelect;
  });
  const select = useCallback((node: SceneNode) => latestSelect.current(node), []);

  return (
    <aside aria-label="Scene" className="flex w-56 shrink-0 flex-col border-r border-neutral-800 text-xs">
      <div className="flex items-center gap-2 border-b border-neutral-800 p-1.5">
        <input
          type="search"
          value={filter}
          placeholder="filter objects…"
          aria-label="filter objects"
          className="min-w-0 flex-1 rounded border border-neutral-700 bg-neutral-900 px-1.5 py-0.5"
          onChange={(event) => setFilter(event.target.value)}
        />
        {hasRig && (
          <label title="Show the XR input rig (controllers, hands, pointers)" className="shrink-0">
            <input type="checkbox" checked={showRig} onChange={(event) => setShowRig(event.target.checked)} />
            {" rig"}
          </label>
        )}
      </div>
      <div role="tree" aria-label="Scene objects" className="min-h-0 flex-1 overflow-auto py-1">
        {nodes === null ? (
          <p className="px-2 text-neutral-500">Waiting for the preview…</p>
        ) : rows.length === 0 ? (
          <p className="px-2 text-neutral-500">
            {filter.trim() !== "" ? "No match." : "The scene is empty."}
          </p>
        ) : (
          rows.map((row, index) => (
            <Row
              key={`${index}:${row.node.id}`}
              row={row}
              selected={selectedId !== null && row.node.id === selectedId}
              onToggle={toggle}
              onSelect={select}
            />
          ))
        )}
      </div>
    </aside>
  );
}
