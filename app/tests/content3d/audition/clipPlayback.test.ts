import { describe, expect, it } from "vitest";
import { AnimationClip, AnimationMixer, NumberKeyframeTrack, Object3D } from "three";
import { clipPlayback, type ClipPlayback } from "../../../src/content3d/audition/clipPlayback";

// A model whose x moves from 0 to 10 over one second, and a still clip that puts it at 7.
const model = () => {
  const root = new Object3D();
  root.position.x = -1;
  const slide = new AnimationClip("slide", 1, [new NumberKeyframeTrack(".position[x]", [0, 1], [0, 10])]);
  const still = new AnimationClip("still", 0, [new NumberKeyframeTrack(".position[x]", [0], [7])]);
  const playback = clipPlayback(new AnimationMixer(root), [slide, still]);
  return { root, playback };
};

type Step = (playback: ClipPlayback) => unknown;
const play =
  (index: number): Step =>
  (p) =>
    p.play(index);
const advance =
  (seconds: number): Step =>
  (p) =>
    p.advance(seconds);
const seek =
  (seconds: number): Step =>
  (p) =>
    p.seek(seconds);
const pause: Step = (p) => p.pause();
const reset: Step = (p) => p.reset();
// The frame loop shows the pose after every step, as each redraw does.
const run = (steps: Step[]) => {
  const { root, playback } = model();
  for (const step of steps) {
    step(playback);
    playback.show();
  }
  const { playing, clip, time } = playback;
  return { x: root.position.x, playing, clip, time };
};

describe("clipPlayback", () => {
  it.each<[string, Step[], { x: number; playing: boolean; clip: number | null; time: number }]>([
    [
      "playing moves the pose with the time",
      [play(0), advance(0.25), advance(0.25)],
      { x: 5, playing: true, clip: 0, time: 0.5 },
    ],
    [
      "the end stops playing and holds the last pose",
      [play(0), advance(2)],
      { x: 10, playing: false, clip: 0, time: 1 },
    ],
    [
      "a redraw after the end keeps the last pose",
      [play(0), advance(2), pause, pause],
      { x: 10, playing: false, clip: 0, time: 1 },
    ],
    [
      "playing again at the end starts from 0",
      [play(0), advance(2), play(0), advance(0.3)],
      { x: 3, playing: true, clip: 0, time: 0.3 },
    ],
    [
      "a seek after the end shows that time's pose",
      [play(0), advance(2), seek(0.25)],
      { x: 2.5, playing: false, clip: 0, time: 0.25 },
    ],
    ["a seek is held within the clip", [play(0), seek(-3)], { x: 0, playing: false, clip: 0, time: 0 }],
    [
      "a seek past the end shows the last pose",
      [play(0), seek(4)],
      { x: 10, playing: false, clip: 0, time: 1 },
    ],
    [
      "pause keeps the time and the pose",
      [play(0), advance(0.4), pause, advance(0.4)],
      { x: 4, playing: false, clip: 0, time: 0.4 },
    ],
    [
      "play after a pause goes on from there",
      [play(0), advance(0.4), pause, play(0), advance(0.2)],
      { x: 6, playing: true, clip: 0, time: 0.6 },
    ],
    [
      "a clip of duration 0 shows its pose and stops",
      [play(1), advance(0)],
      { x: 7, playing: false, clip: 1, time: 0 },
    ],
    ["another clip starts at 0", [play(0), advance(0.5), play(1)], { x: 7, playing: true, clip: 1, time: 0 }],
    [
      "an index that names no clip is ignored",
      [play(0), advance(0.5), pause, play(5)],
      { x: 5, playing: false, clip: 0, time: 0.5 },
    ],
    ["a seek without a clip does nothing", [seek(0.5)], { x: -1, playing: false, clip: null, time: 0 }],
    [
      "reset gives the model its own pose back",
      [play(0), advance(2), reset],
      { x: -1, playing: false, clip: null, time: 0 },
    ],
    [
      "play after reset starts the clip at 0",
      [play(0), advance(0.5), reset, play(0)],
      { x: 0, playing: true, clip: 0, time: 0 },
    ],
  ])("%s", (_name, steps, expected) => {
    const result = run(steps);
    expect(result).toEqual({
      ...expected,
      x: expect.closeTo(expected.x, 6),
      time: expect.closeTo(expected.time, 9),
    });
  });

  it("answers whether play and seek were taken", () => {
    const { playback } = model();
    expect([playback.seek(1), playback.play(9), playback.play(0), playback.seek(1)]).toEqual([
      false,
      false,
      true,
      true,
    ]);
    expect(playback.duration()).toBe(1);
  });
});
