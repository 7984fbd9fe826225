// The rows of a long list inside a scrolling area that are in view, followed as it scrolls or resizes.
import { useLayoutEffect, useState } from "react";
import { rowWindow, type RowWindow } from "./keyLane";

/** Rows drawn beyond the visible ones on each side, so a short scroll shows no gap. */
const overscan = 6;

export function useRowWindow(
  areaRef: React.RefObject<HTMLElement | null>,
  rowsRef: React.RefObject<HTMLElement | null>,
  count: number,
  rowHeight: number,
): RowWindow {
  const [shown, setShown] = useState<RowWindow>(() => rowWindow(0, 0, rowHeight, count, overscan));
  useLayoutEffect(() => {
    const area = areaRef.current;
    const rows = rowsRef.current;
    if (!area || !rows) return;
    const measure = () => {
      // Where the rows begin within the area's content, from their place on screen.
      const rowsTop = rows.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop;
      const next = rowWindow(area.scrollTop - rowsTop, area.clientHeight, rowHeight, count, overscan);
      setShown((old) => (old.start === next.start && old.end === next.end ? old : next));
    };
    measure();
    area.addEventListener("scroll", measure, { passive: true });
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(area);
    return () => {
      area.removeEventListener("scroll", measure);
      observer?.disconnect();
    };
  }, [areaRef, rowsRef, count, rowHeight]);
  return shown;
}
