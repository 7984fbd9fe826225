// A long list inside a scrolling box draws only the rows in view and a margin around them: a run of
// thousands of events or a project of thousands of files opens and grows as fast as a short one.
// Row heights are measured once drawn and remembered by key. A list that opens at its end (a run's
// conversation) stays there as rows arrive or grow; one that opens at its start reads top down.
import { useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { RowKeys } from "./rowKeys";
import { rowOffsets, rowSpan } from "./rowWindow";

/** Lists up to this long are drawn whole. */
export const windowFrom = 150;
/** Drawn beyond each edge of the view, in pixels. */
const margin = 800;
/** Height assumed for a row not drawn yet, until some are measured. */
const firstEstimate = 24;
/** Within this many pixels of the bottom, the box counts as scrolled to its end. */
const endSlack = 4;

interface View {
  /** The box's visible height. */
  height: number;
  /** The view's top in list coordinates, when not at the end. */
  top: number;
  /** The box is scrolled to its end: the view is the list's last rows, whatever their heights. */
  atEnd: boolean;
  /** Content in the box below the list (other lists, cards, padding). */
  below: number;
}

/** The nearest scrolling ancestor, else the page itself (a settings section scrolls the page). */
function scrollingBox(element: HTMLElement): HTMLElement {
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    const overflow = getComputedStyle(parent).overflowY;
    if (overflow === "auto" || overflow === "scroll") return parent;
  }
  return pageBox();
}

const pageBox = () => (document.scrollingElement ?? document.documentElement) as HTMLElement;

/** The box's top in viewport coordinates: the page's view starts at the viewport's top. */
const boxTop = (box: HTMLElement) => (box === pageBox() ? 0 : box.getBoundingClientRect().top);

const scrolledToEnd = (box: HTMLElement) => box.scrollTop + box.clientHeight >= box.scrollHeight - endSlack;

/** The view as the box shows it; `atEnd` is decided by scrolling only, not by rows growing under it. */
function readView(box: HTMLElement, list: HTMLElement, atEnd: boolean): View {
  const listTop = list.getBoundingClientRect().top - boxTop(box) + box.scrollTop;
  return {
    height: box.clientHeight,
    top: box.scrollTop - listTop,
    atEnd,
    below: Math.max(0, box.scrollHeight - listTop - list.offsetHeight),
  };
}

const sameView = (a: View, b: View) =>
  a.atEnd === b.atEnd &&
  Math.abs(a.height - b.height) < 1 &&
  Math.abs(a.below - b.below) < 1 &&
  (a.atEnd || Math.abs(a.top - b.top) < 1);

/** Measured row heights by key, and the space between rows. */
class RowHeights {
  private readonly byKey = new Map<string, number>();
  private sum = 0;
  gap = 0;

  height(key: string): number {
    return (
      (this.byKey.get(key) ?? (this.byKey.size > 0 ? this.sum / this.byKey.size : firstEstimate)) + this.gap
    );
  }

  /**
   * Measures the drawn rows; answers whether any height changed and by how much the rows wholly
   * above `viewTop` (viewport coordinates) changed.
   */
  measure(list: HTMLElement, viewTop: number): { changed: boolean; shiftAbove: number } {
    const rows = list.children;
    if (rows.length > 1) {
      const gap = parseFloat(getComputedStyle(rows[0]).marginBottom) || 0;
      if (gap !== this.gap) this.gap = gap;
    }
    let changed = false;
    let shiftAbove = 0;
    for (const row of rows) {
      const element = row as HTMLElement;
      const key = element.dataset.rowKey;
      if (key === undefined) continue;
      const height = element.offsetHeight;
      const known = this.byKey.get(key);
      if (known !== undefined && Math.abs(known - height) < 0.5) continue;
      if (known !== undefined && element.getBoundingClientRect().bottom <= viewTop)
        shiftAbove += height - known;
      this.sum += height - (known ?? 0);
      this.byKey.set(key, height);
      changed = true;
    }
    return { changed, shiftAbove };
  }
}

export function WindowedList<T>({
  items,
  itemKey,
  renderItem,
  className,
  rowClassName,
  opensAt = "end",
  role,
}: {
  items: readonly T[];
  itemKey: (item: T) => string;
  renderItem: (item: T, index: number) => ReactNode;
  className?: string;
  rowClassName?: (item: T) => string | undefined;
  /** "end" opens scrolled to the last row and keeps to it while the box is at its end. */
  opensAt?: "end" | "start";
  /** A list for assistive technology: each row a list item. */
  role?: "list";
}) {
  const windowed = items.length > windowFrom;
  const followsEnd = opensAt === "end";
  const listRef = useRef<HTMLDivElement>(null);
  const [heights] = useState(() => new RowHeights());
  // The box was last scrolled to its end: rows that grow under it keep it there.
  const stuck = useRef(followsEnd);
  // Where the list last put the box's scroll: the scroll event for it comes later, when rows may
  // have grown below, and must not read as the user leaving the end.
  const pinnedTop = useRef(0);
  const [measured, setMeasured] = useState(0);
  const [view, setView] = useState<View>(() => ({
    height: typeof window === "undefined" ? 0 : window.innerHeight,
    top: 0,
    atEnd: followsEnd,
    below: 0,
  }));

  const [rowKeys] = useState(() => new RowKeys<T>());
  const keys = useMemo(() => rowKeys.keysOf(items, itemKey), [rowKeys, items, itemKey]);
  const offsets = useMemo(
    () => (windowed ? rowOffsets(keys.length, (index) => heights.height(keys[index])) : new Float64Array(1)),
    // `measured` counts the changes kept in `heights`.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [windowed, keys, heights, measured],
  );

  const total = offsets[offsets.length - 1];
  const top = view.atEnd ? total + view.below - view.height : view.top;
  const span = windowed
    ? rowSpan(offsets, top, top + view.height, margin)
    : { start: 0, end: items.length, before: 0, after: 0 };

  // Follows the box's scrolling and size; the first time, opens a list that follows its end there.
  useLayoutEffect(() => {
    const list = listRef.current;
    const box = windowed && list ? scrollingBox(list) : null;
    if (!list || !box) return;
    if (followsEnd) {
      box.scrollTop = box.scrollHeight;
      pinnedTop.current = box.scrollTop;
    }
    stuck.current = followsEnd;
    const follow = () => {
      const next = readView(box, list, stuck.current);
      setView((current) => (sameView(current, next) ? current : next));
    };
    const scrolled = () => {
      stuck.current =
        followsEnd && ((stuck.current && box.scrollTop >= pinnedTop.current - 1) || scrolledToEnd(box));
      follow();
    };
    follow();
    // The page's scroll and its view's size are reported to the window.
    const events: EventTarget = box === pageBox() ? window : box;
    events.addEventListener("scroll", scrolled, { passive: true });
    if (events === window) window.addEventListener("resize", follow);
    const resized = new ResizeObserver(() => {
      if (stuck.current) {
        box.scrollTop = box.scrollHeight;
        pinnedTop.current = box.scrollTop;
      }
      follow();
    });
    resized.observe(box);
    // The list grows as rows are measured and arrive, without a scroll event; the space of the
    // rows not drawn is its padding, so its border box is what changes.
    resized.observe(list, { box: "border-box" });
    return () => {
      events.removeEventListener("scroll", scrolled);
      window.removeEventListener("resize", follow);
      resized.disconnect();
    };
  }, [windowed, heights, followsEnd]);

  // Measures the drawn rows before the frame is painted, now and whenever one changes height (an
  // answer's Markdown arriving, reasoning opened); with new heights, draws again. A list at its end
  // is kept there; rows above the view that grew push the view down rather than move what is read.
  // One observer follows the drawn rows for as long as the list is windowed.
  const rowWatch = useRef<{ measure: () => void; grown: ResizeObserver; watched: Set<Element> } | null>(null);
  useLayoutEffect(() => {
    const list = listRef.current;
    const box = windowed && list ? scrollingBox(list) : null;
    if (!list || !box) return;
    const measure = () => {
      const scrollTop = box.scrollTop;
      const { changed, shiftAbove } = heights.measure(list, boxTop(box));
      if (!changed) return;
      setMeasured((count) => count + 1);
      if (stuck.current) {
        box.scrollTop = box.scrollHeight;
        pinnedTop.current = box.scrollTop;
      } else if (shiftAbove !== 0) box.scrollTop = scrollTop + shiftAbove;
      const next = readView(box, list, stuck.current);
      setView((current) => (sameView(current, next) ? current : next));
    };
    const grown = new ResizeObserver(measure);
    rowWatch.current = { measure, grown, watched: new Set() };
    return () => {
      grown.disconnect();
      rowWatch.current = null;
    };
  }, [windowed, heights]);

  useLayoutEffect(() => {
    const watch = rowWatch.current;
    const list = listRef.current;
    if (!watch || !list) return;
    watch.measure();
    const drawnRows = new Set(list.children);
    for (const row of watch.watched) if (!drawnRows.has(row)) watch.grown.unobserve(row);
    for (const row of drawnRows) if (!watch.watched.has(row)) watch.grown.observe(row);
    watch.watched = drawnRows;
  });

  const drawn: ReactNode[] = [];
  for (let index = span.start; index < span.end; index++) {
    const item = items[index];
    drawn.push(
      <div
        key={keys[index]}
        data-row-key={windowed ? keys[index] : undefined}
        role={role && "listitem"}
        className={rowClassName?.(item)}
      >
        {renderItem(item, index)}
      </div>,
    );
  }
  return (
    <div
      ref={listRef}
      role={role}
      className={className}
      style={windowed ? { paddingTop: span.before, paddingBottom: span.after } : undefined}
    >
      {drawn}
    </div>
  );
}
