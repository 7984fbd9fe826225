// The gate's animations, played by the browser's own animation engine so that the first screen
// needs no animation library: springs are sampled into keyframes.

export interface Spring {
  stiffness: number;
  damping: number;
}

/** Where a spring (mass 1) released at rest at 0 towards 1 is after `t` seconds, and its speed. */
export function springAt({ stiffness, damping }: Spring, t: number): { position: number; velocity: number } {
  const omega = Math.sqrt(stiffness);
  const ratio = damping / (2 * omega);
  if (ratio < 1) {
    const decay = ratio * omega;
    const frequency = omega * Math.sqrt(1 - ratio * ratio);
    const envelope = Math.exp(-decay * t);
    return {
      position: 1 - envelope * (Math.cos(frequency * t) + (decay / frequency) * Math.sin(frequency * t)),
      velocity: envelope * ((omega * omega) / frequency) * Math.sin(frequency * t),
    };
  }
  if (ratio === 1) {
    const envelope = Math.exp(-omega * t);
    return { position: 1 - envelope * (1 + omega * t), velocity: omega * omega * t * envelope };
  }
  const root = omega * Math.sqrt(ratio * ratio - 1);
  const slow = -ratio * omega + root;
  const fast = -ratio * omega - root;
  const a = -fast / (fast - slow);
  const b = slow / (fast - slow);
  return {
    position: 1 + a * Math.exp(slow * t) + b * Math.exp(fast * t),
    velocity: a * slow * Math.exp(slow * t) + b * fast * Math.exp(fast * t),
  };
}

// A spring is at rest once it is within 0.005 of its end and slower than 0.01 per second: the
// finest of the values it carries (an opacity from 0 to 1).
const restPosition = 0.005;
const restSpeed = 0.01;
const sampleStep = 1 / 60;

/** Seconds until the spring comes to rest, at most 10. */
export function springRestTime(spring: Spring): number {
  for (let t = 0; t < 10; t += 0.001) {
    const { position, velocity } = springAt(spring, t);
    if (Math.abs(1 - position) <= restPosition && Math.abs(velocity) <= restSpeed) return t;
  }
  return 10;
}

/**
 * Keyframes for a spring of `spring`'s shape: `frame` turns the spring's progress (0 at the start,
 * 1 at rest, past 1 while it overshoots) into one keyframe. Played with linear easing over
 * `springRestTime` seconds.
 */
export function springKeyframes(spring: Spring, frame: (progress: number) => Keyframe): Keyframe[] {
  const duration = springRestTime(spring);
  const frames: Keyframe[] = [];
  for (let t = 0; t < duration; t += sampleStep) {
    frames.push({ ...frame(springAt(spring, t).position), offset: t / duration });
  }
  frames.push({ ...frame(1), offset: 1 });
  return frames;
}

/** Whether the user's system asks for reduced motion: things then fade and scale but do not move. */
export function reducedMotion(): boolean {
  return (
    typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches
  );
}

/**
 * Plays `keyframes` on `element` and settles when they have finished; at once where the browser
 * cannot animate. A cancelled animation never settles. With `since` (a time on the document's
 * timeline) the animation runs as if it had started then.
 */
export function play(
  element: Element,
  keyframes: Keyframe[],
  options: KeyframeAnimationOptions,
  since?: number | null,
): { finished: Promise<void>; cancel: () => void } {
  if (typeof element.animate !== "function") return { finished: Promise.resolve(), cancel: () => {} };
  const animation = element.animate(keyframes, { fill: "both", ...options });
  if (since != null) animation.startTime = since;
  const finished = animation.finished.then(
    () => undefined,
    () => new Promise<void>(() => {}),
  );
  return { finished, cancel: () => animation.cancel() };
}

/** The named curves the gate uses. */
export const easeOut = "cubic-bezier(0, 0, 0.58, 1)";
export const easeInOut = "cubic-bezier(0.42, 0, 0.58, 1)";
