// The product mark's artwork and its reveal, shared by the logo and the page's first paint.
import { springKeyframes, springRestTime, type Spring } from "./gateAnimation";

export type ShapeName = "hand" | "left" | "right" | "top";

interface Shape {
  name: ShapeName;
  from: [number, number];
  to: [number, number];
  stops: [string, string, string, string, string];
  path: string;
}

export const shapes: Shape[] = [
  {
    name: "hand",
    from: [288, 559],
    to: [674, 741],
    stops: ["#57c92d", "#36c255", "#0eb18b", "#0993b5", "#0f6ad2"],
    path: "M250 600C300 760 560 830 770 700C810 675 800 635 755 652C605 722 425 702 335 588C305 550 238 556 250 600Z",
  },
  {
    name: "left",
    from: [329, 345],
    to: [516, 490],
    stops: ["#46c53f", "#31c057", "#12b47b", "#05a39d", "#0594b8"],
    path: "M334 522C298 432 356 342 470 330C522 400 504 480 424 530C392 550 352 550 334 522Z",
  },
  {
    name: "right",
    from: [560, 364],
    to: [639, 470],
    stops: ["#ff613d", "#fe5a4a", "#f35662", "#da5385", "#b951a7"],
    path: "M562 520C540 450 572 380 650 362C690 422 672 490 612 526C592 536 572 536 562 520Z",
  },
  {
    name: "top",
    from: [447, 201],
    to: [575, 337],
    stops: ["#ffcc13", "#ffc717", "#ffb919", "#ffa519", "#ff931b"],
    path: "M510 200C560 200 592 240 582 290C572 330 532 346 506 346C470 346 440 320 440 280C440 236 470 200 510 200Z",
  },
];

const offsets: Record<Exclude<ShapeName, "hand">, [number, number]> = {
  left: [-46, -70],
  right: [46, -70],
  top: [0, -120],
};

// The hand rises from 70 units below its place; the other shapes grow from 0.86 of their size.
const handRise = 70;
const featherScale = 0.86;
const handSpring: Spring = { stiffness: 120, damping: 18 };
const featherSpring: Spring = { stiffness: 190, damping: 17 };

// The shapes start 0.1 s in, each next one 0.13 s after the one before.
export const firstDelayMs = 100;
export const staggerMs = 130;

/** A shape's reveal: from hidden, below or beside its place, to its place; without moving under
 * reduced motion. */
function shapeReveal(name: ShapeName, still: boolean): { spring: Spring; keyframes: Keyframe[] } {
  const [x, y] = name === "hand" ? [0, handRise] : offsets[name];
  const scale = name === "hand" ? 1 : featherScale;
  const spring = name === "hand" ? handSpring : featherSpring;
  const keyframes = springKeyframes(spring, (progress) => {
    const left = 1 - progress;
    const moved = still ? "" : `translate(${x * left}px, ${y * left}px) `;
    return { opacity: progress, transform: `${moved}scale(${scale + (1 - scale) * progress})` };
  });
  return { spring, keyframes };
}

export const stopOffsets = [0, 0.25, 0.5, 0.75, 1];

/** The reveal of each shape in drawing order: its keyframes, delay and length in milliseconds. */
export function logoReveal(
  still: boolean,
): { name: ShapeName; keyframes: Keyframe[]; delay: number; duration: number }[] {
  return shapes.map(({ name }, index) => {
    const { spring, keyframes } = shapeReveal(name, still);
    return {
      name,
      keyframes,
      delay: firstDelayMs + staggerMs * index,
      duration: springRestTime(spring) * 1000,
    };
  });
}
