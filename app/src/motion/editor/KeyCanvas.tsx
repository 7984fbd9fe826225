// A lane's keys drawn as one picture, so a row with hundreds of keys costs one element. The row's
// button draws over its own key, so the picture stays as it is while the playhead moves the button
// from key to key; only a key being dragged is left out, so that it does not stay behind.
import { memo, useLayoutEffect, useRef, useState } from "react";
import type { MotionKey } from "../document";
import { frameFraction } from "./timelineScale";

export interface KeyCanvasProps {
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

/** The element's size in CSS pixels, following it as the zoom or the window changes it. */
function useSize(ref: React.RefObject<HTMLElement | null>) {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const measure = () => {
      const { width, height } = element.getBoundingClientRect();
      setSize((old) => (old.width === width && old.height === height ? old : { width, height }));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return size;
}

export const KeyCanvas = memo(function KeyCanvas({ keys, durationFrames, omit }: KeyCanvasProps) {
  const ref = useRef<HTMLCanvasElement>(null);
  const { width, height } = useSize(ref);

  useLayoutEffect(() => {
    const canvas = ref.current;
    const context = canvas?.getContext("2d");
    if (!canvas || !context || width === 0) return;
    const scale = window.devicePixelRatio || 1;
    // Setting a canvas's size, even to the same value, clears it and makes a new backing store.
    const pixels = { width: Math.round(width * scale), height: Math.round(height * scale) };
    if (canvas.width !== pixels.width) canvas.width = pixels.width;
    if (canvas.height !== pixels.height) canvas.height = pixels.height;
    context.setTransform(scale, 0, 0, scale, 0, 0);
    context.clearRect(0, 0, width, height);
    context.fillStyle = keyColour;
    context.beginPath();
    for (const key of keys) {
      if (key.frame === omit) continue;
      const x = frameFraction(key.frame, durationFrames) * width;
      context.moveTo(x, diamondCentre - diamondRadius);
      context.lineTo(x + diamondRadius, diamondCentre);
      context.lineTo(x, diamondCentre + diamondRadius);
      context.lineTo(x - diamondRadius, diamondCentre);
      context.closePath();
    }
    context.fill();
  }, [keys, durationFrames, omit, width, height]);

  return <canvas ref={ref} aria-hidden className="absolute inset-0 h-full w-full" />;
});
