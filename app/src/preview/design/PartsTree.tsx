// The focused interface's parts as an indented tree: pick a part, or drag it to another place. A
// large interface draws only the rows in view and a margin.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { WindowedList } from "../../ui/WindowedList";
import { dropPlace, type DropPlace } from "./drop";
import { partLabel, partsUnder, type UiNode, type UiSelection } from "./parts";
import type { UiDesignState } from "./useUiDesigner";

const dragThreshold = 4;

interface Drop {
  index: number;
  place: DropPlace;
}

interface Row {
  node: UiNode;
  depth: number;
  index: number;
}

const rowKey = (row: Row) => String(row.index);

/** "<file name>:<line>" of a source location. */
function shortUse(use: string): string {
  const match = /^(.*?):(\d+):\d+/.exec(use);
  if (!match) return use;
  return `${match[1].split("/").at(-1)}:${match[2]}`;
}

function isSelected(node: UiNode, selected: UiSelection | null): boolean {
  if (!selected || selected.source !== node.use) return false;
  return selected.id === undefined || selected.id === node.id;
}

const PartRow = memo(function PartRow({
  node,
  depth,
  index,
  selected,
  dragged,
  drop,
  onPress,
  onPick,
}: {
  node: UiNode;
  depth: number;
  index: number;
  selected: boolean;
  dragged: boolean;
  drop: DropPlace | null;
  onPress: (index: number, x: number, y: number) => void;
  onPick: (node: UiNode) => void;
}) {
  const label = node.name !== undefined ? partLabel(node) : shortUse(node.use);
  return (
    <div
      role="treeitem"
      aria-selected={selected}
      tabIndex={0}
      data-part-index={index}
      title={`${label}, ${node.use}. Drag to move it.`}
      style={{ paddingLeft: 8 + 12 * depth }}
      className={`flex cursor-pointer select-none gap-1.5 py-0.5 pr-2 ${selected ? "bg-sky-900/60 text-white" : "hover:bg-neutral-800"} ${node.visible ? "" : "opacity-50"} ${dragged ? "opacity-40" : ""} ${drop === "inside" ? "outline outline-1 outline-sky-400" : ""} ${drop === "before" ? "border-t-2 border-sky-400" : ""} ${drop === "after" ? "border-b-2 border-sky-400" : ""}`}
      onPointerDown={(event) => {
        if (event.button === 0) onPress(index, event.clientX, event.clientY);
      }}
      onClick={() => onPick(node)}
      onKeyDown={(event) => {
        if (event.key === "Enter" || event.key === " ") {
          event.preventDefault();
          onPick(node);
        }
      }}
    >
      <span className="text-neutral-500">{node.kind ?? "Part"}</span>
      <span className="truncate">{label}</span>
    </div>
  );
});

export function PartsTree({ design, top }: { design: UiDesignState; top: UiNode }) {
  const { nodes, selected, locked, applyTo, pick } = design;
  const rows = useMemo(
    () => partsUnder(nodes ?? [], top).map((row, index): Row => ({ ...row, index })),
    [nodes, top],
  );
  const [dragging, setDragging] = useState<number | null>(null);
  const [drop, setDrop] = useState<Drop | null>(null);
  const press = useRef<{ index: number; x: number; y: number; dragging: boolean } | null>(null);
  const suppressClick = useRef(false);
  const latest = useRef({ rows, locked, applyTo });
  useEffect(() => {
    latest.current = { rows, locked, applyTo };
  });

  useEffect(() => {
    const targetAt = (from: { index: number }, x: number, y: number): Drop | null => {
      const element = document.elementFromPoint(x, y)?.closest<HTMLElement>("[data-part-index]");
      if (!element) return null;
      const index = Number(element.dataset.partIndex);
      const target = latest.current.rows[index]?.node;
      if (!target || index === from.index || target.signature === undefined) return null;
      const box = element.getBoundingClientRect();
      const fraction = box.height > 0 ? (y - box.top) / box.height : 0.5;
      return { index, place: dropPlace(target.kind, fraction) };
    };
    const onMove = (event: PointerEvent) => {
      const from = press.current;
      if (!from) return;
      if (!from.dragging) {
        if (Math.hypot(event.clientX - from.x, event.clientY - from.y) <= dragThreshold) return;
        const node = latest.current.rows[from.index]?.node;
        if (!node || node.signature === undefined || latest.current.locked) return;
        from.dragging = true;
        setDragging(from.index);
      }
      setDrop(targetAt(from, event.clientX, event.clientY));
    };
    const onUp = (event: PointerEvent) => {
      const from = press.current;
      press.current = null;
      if (!from?.dragging) return;
      // The click that follows this release is not a pick.
      suppressClick.current = true;
      setTimeout(() => (suppressClick.current = false), 0);
      const target = targetAt(from, event.clientX, event.clientY);
      // The press is over: the next lookup must not see it.
      setDragging(null);
      setDrop(null);
      const dragged = latest.current.rows[from.index]?.node;
      const onto = target ? latest.current.rows[target.index]?.node : undefined;
      if (!dragged?.signature || !onto?.signature || !target) return;
      latest.current.applyTo(
        { source: dragged.use, signature: dragged.signature },
        { op: "place", target: { source: onto.use, signature: onto.signature }, where: target.place },
      );
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    return () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
    };
  }, []);

  const onPress = useMemo(
    () => (index: number, x: number, y: number) => {
      press.current = { index, x, y, dragging: false };
    },
    [],
  );
  const onPick = useMemo(
    () => (node: UiNode) => {
      if (suppressClick.current) {
        suppressClick.current = false;
        return;
      }
      pick(node);
    },
    [pick],
  );

  const renderRow = useCallback(
    ({ node, depth, index }: Row) => (
      <PartRow
        node={node}
        depth={depth}
        index={index}
        selected={isSelected(node, selected)}
        dragged={dragging === index}
        drop={drop?.index === index ? drop.place : null}
        onPress={onPress}
        onPick={onPick}
      />
    ),
    [selected, dragging, drop, onPress, onPick],
  );

  // The designer changes often (the preview's layout and measures, busy, selection); the list is
  // drawn again, and its rows measured, only when its rows or what they show change.
  const list = useMemo(
    () => <WindowedList opensAt="start" items={rows} itemKey={rowKey} renderItem={renderRow} />,
    [rows, renderRow],
  );
  return (
    <div role="tree" aria-label="Parts" className="text-xs">
      {list}
    </div>
  );
}
