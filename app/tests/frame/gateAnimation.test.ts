import { spring } from "motion";
import { describe, expect, it } from "vitest";
import { springAt, springKeyframes, springRestTime } from "../../src/frame/launch/gateAnimation";

// The animation library's own spring from 0 to 1 (the opacity the shapes carry): where it is at a
// time, and when it reports itself done.
function librarySpring(stiffness: number, damping: number) {
  const generator = spring({ keyframes: [0, 1], stiffness, damping, mass: 1 });
  let restMs = 0;
  while (!generator.next(restMs).done) restMs += 1;
  return { at: (seconds: number) => generator.next(seconds * 1000).value, restMs };
}

describe("the gate's springs", () => {
  it.each([
    ["the hand's", 120, 18],
    ["the other shapes'", 190, 17],
    ["a critically damped", 100, 20],
    ["an overdamped", 100, 40],
  ])("follow %s spring of the animation library and come to rest when it does", (_, stiffness, damping) => {
    const library = librarySpring(stiffness, damping);
    for (let t = 0; t * 1000 < library.restMs; t += 0.02) {
      expect(springAt({ stiffness, damping }, t).position).toBeCloseTo(library.at(t), 3);
    }
    expect(springRestTime({ stiffness, damping }) * 1000).toBeCloseTo(library.restMs, -1);
  });

  it("samples a spring into keyframes that overshoot, end at rest and run from offset 0 to 1", () => {
    const frames = springKeyframes({ stiffness: 190, damping: 17 }, (progress) => ({ opacity: progress }));
    const offsets = frames.map((frame) => frame.offset as number);
    expect(offsets[0]).toBe(0);
    expect(offsets.at(-1)).toBe(1);
    expect(offsets.every((offset, index) => index === 0 || offset > offsets[index - 1])).toBe(true);
    expect(frames[0].opacity).toBe(0);
    expect(frames.at(-1)!.opacity).toBe(1);
    expect(Math.max(...frames.map((frame) => frame.opacity as number))).toBeGreaterThan(1);
  });
});
