// A lane's keys drawn as one vector shape, so a row with hundreds of keys costs one element. The row's
// button draws over its own key, so the shape stays as it is while the playhead moves the button from
// key to key; only a key being dragged is left out, so that it does not stay behind. A shape is painted
// with the page and kept until it changes, where each canvas on screen handed the compositor a new
// picture at every frame the page drew, a wait on the GPU process per row.
import { memo, useLayoutEffect, useRef, useState } from "react";
import type { MotionKey } from "../document";
import { frameFraction } from "./timelineScale";

export interface KeyDiamondsProps {
  keys: readonly MotionKey[];
  durationFrames: number;
  /** The frame of the key being dragged, drawn by its button. */
  omit: number | undefined;
}

/** Half the diamond's width, matching the button's glyph. */
const diamondRadius = 4.5;
/** The diamond's centre from the lane's top: the middle of the button's line. */
const diamondCentre = 10;
const keyColour = "#7dd3fc";

/** The outline of a diamond for each key but `omit`, on a lane `width` pixels wide. */
export function diamondsPath(
  keys: readonly MotionKey[],
  durationFrames: number,
  width: number,
  omit: number | undefined,
): string {
  const parts: string[] = [];
  for (const key of keys) {
    if (key.frame === omit) continue;
    const x = Math.round(frameFraction(key.frame, durationFrames) * width * 100) / 100;
    parts.push(
      `M${x} ${diamondCentre - diamondRadius}l${diamondRadius} ${diamondRadius}l${-diamondRadius} ${diamondRadius}l${-diamondRadius} ${-diamondRadius}z`,
    );
  }
  return parts.join("");
}

/** The element's width in CSS pixels, following it as the zoom or the window changes it. */
function useWidth(ref: React.RefObject<Element | null>) {
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const measure = () => setWidth(element.getBoundingClientRect().width);
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return width;
}

export const KeyDiamonds = memo(function KeyDiamonds({ keys, durationFrames, omit }: KeyDiamondsProps) {
  const ref = useRef<SVGSVGElement>(null);
  const width = useWidth(ref);
  return (
    <svg ref={ref} aria-hidden className="absolute inset-0 h-full w-full">
      {width > 0 && <path fill={keyColour} d={diamondsPath(keys, durationFrames, width, omit)} />}
    </svg>
  );
});
