// The timeline's zoom: a factor from 1 to 8 that keeps the anchored frame under the same screen point,
// animated unless the user prefers reduced motion.
import { useReducedMotion } from "motion/react";
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { clampZoom, frameFraction, wheelZoom, zoomAnchor } from "./timelineScale";

/** The shared fast timing, in milliseconds. */
export const zoomAnimationMs = 120;
/** The width of the names column that stays in view. */
export const namesColumnWidth = 160;

export interface TimelineZoom {
  zoom: number;
  setZoom: (factor: number, pointerX?: number) => void;
  scrollRef: React.RefObject<HTMLDivElement | null>;
  contentRef: React.RefObject<HTMLDivElement | null>;
  rulerRef: React.RefObject<HTMLDivElement | null>;
}

/** `frame` reads the playhead when a zoom starts. */
export function useTimelineZoom(frame: () => number, length: number): TimelineZoom {
  const [zoom, setZoomState] = useState(1);
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const contentRef = useRef<HTMLDivElement | null>(null);
  const rulerRef = useRef<HTMLDivElement | null>(null);
  const animation = useRef(0);
  const reduceMotion = useReducedMotion();
  const live = useRef({ zoom, frame, length, reduceMotion });
  useLayoutEffect(() => {
    live.current = { zoom, frame, length, reduceMotion };
  });

  const setZoom = useCallback((factor: number, pointerX?: number) => {
    if (!Number.isFinite(factor)) return;
    cancelAnimationFrame(animation.current);
    const area = scrollRef.current;
    const content = contentRef.current;
    const ruler = rulerRef.current;
    const target = clampZoom(factor);
    if (!area || !content || !ruler) {
      setZoomState(target);
      return;
    }
    const areaLeft = area.getBoundingClientRect().left;
    const before = ruler.getBoundingClientRect();
    const anchor = zoomAnchor({
      rulerLeft: before.left - areaLeft,
      rulerWidth: before.width,
      visibleWidth: area.clientWidth,
      playheadFraction: frameFraction(live.current.frame(), live.current.length),
      pointerX,
      visibleRulerLeft: namesColumnWidth,
    });
    const apply = (z: number) => {
      content.style.minWidth = `${z * 100}%`;
      const after = ruler.getBoundingClientRect();
      area.scrollLeft += after.left - areaLeft + anchor.fraction * after.width - anchor.screen;
      live.current.zoom = z;
      setZoomState(z);
    };
    const from = live.current.zoom;
    if (live.current.reduceMotion) {
      apply(target);
      return;
    }
    const started = performance.now();
    const step = () => {
      const t = Math.min(1, (performance.now() - started) / zoomAnimationMs);
      apply(from + (target - from) * t);
      if (t < 1) animation.current = requestAnimationFrame(step);
    };
    animation.current = requestAnimationFrame(step);
  }, []);

  // Ctrl or Cmd with the wheel (a touchpad pinch too) zooms at the pointer instead of scrolling.
  useEffect(() => {
    const area = scrollRef.current;
    if (!area) return;
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey && !event.metaKey) return;
      event.preventDefault();
      const next = wheelZoom(live.current.zoom, event.deltaY, event.deltaMode, area.clientWidth);
      setZoom(next, event.clientX - area.getBoundingClientRect().left);
    };
    area.addEventListener("wheel", onWheel, { passive: false });
    return () => area.removeEventListener("wheel", onWheel);
  }, [setZoom]);

  useEffect(() => () => cancelAnimationFrame(animation.current), []);

  return { zoom, setZoom, scrollRef, contentRef, rulerRef };
}
