import { Quaternion } from "three";
import { describe, expect, it } from "vitest";
import { clipGainAt, interpolateValue, sampleTracks, shotAt } from "../../src/motion/sampling";
import { clip, doc, key, randomSource, shot, track } from "./fixtures";

function randomUnitQuaternion(random: () => number): number[] {
  const q = new Quaternion(random() - 0.5, random() - 0.5, random() - 0.5, random() - 0.5).normalize();
  return [q.x, q.y, q.z, q.w];
}

function sameRotation(a: number[], b: number[]): number {
  // q and −q are one orientation.
  return Math.abs(Math.abs(a.reduce((sum, c, i) => sum + c * b[i], 0)) - 1);
}

describe("interpolateValue", () => {
  it("holds booleans and blends numbers and vectors exactly at the ends", () => {
    expect(interpolateValue(true, false, 0.9, "visible")).toBe(true);
    expect(interpolateValue(0.1, 0.7, 1, "opacity")).toBe(0.7);
    expect(interpolateValue(0.1, 0.7, 0, "opacity")).toBe(0.1);
    expect(interpolateValue(0.3, 0.3, 0.77, "morph:Smile")).toBe(0.3);
    expect(interpolateValue([0, 10, 0.1], [10, 20, 0.1], 0.5, "position")).toEqual([5, 15, 0.1]);
    expect(interpolateValue([0, 0, 0], [1, 1, 1], 1.5, "scale")).toEqual([1.5, 1.5, 1.5]);
  });

  it("turns like three.js slerpQuaternions", () => {
    const random = randomSource(7);
    for (let i = 0; i < 300; i++) {
      const a = randomUnitQuaternion(random);
      const b = randomUnitQuaternion(random);
      const t = random();
      const expected = new Quaternion().slerpQuaternions(new Quaternion(...a), new Quaternion(...b), t);
      const actual = interpolateValue(a, b, t, i % 2 ? "quaternion" : "bone:Spine") as number[];
      expect(sameRotation(actual, expected.toArray())).toBeLessThan(1e-6);
      actual.forEach((component, j) =>
        expect(Math.abs(component - expected.toArray()[j])).toBeLessThan(1e-6),
      );
    }
  });

  it("agrees with three.js where it blends close rotations linearly", () => {
    const a = [0, 0, 0, 1];
    for (const cosine of [0.99951, 0.9999, 1]) {
      const half = Math.acos(cosine);
      const b = [0, Math.sin(half), 0, Math.cos(half)];
      for (const t of [0.1, 0.5, 0.9]) {
        const expected = new Quaternion()
          .slerpQuaternions(new Quaternion(...a), new Quaternion(...b), t)
          .toArray();
        const actual = interpolateValue(a, b, t, "quaternion") as number[];
        actual.forEach((component, j) => expect(Math.abs(component - expected[j])).toBeLessThan(1e-6));
      }
    }
  });

  it("stays on one orientation between a quaternion and its negative", () => {
    const q = [0.5, 0.5, 0.5, 0.5];
    const negative = q.map((c) => -c);
    for (const t of [0, 0.25, 0.5, 0.75, 1]) {
      expect(sameRotation(interpolateValue(q, negative, t, "quaternion") as number[], q)).toBeLessThan(1e-12);
    }
  });

  it("returns unit quaternions for close rotations and for overshoot", () => {
    const a = [0, 0, 0, 1];
    const b = [0, Math.sin(0.01), 0, Math.cos(0.01)];
    for (const t of [0.5, -0.5, 1.8]) {
      const q = interpolateValue(a, b, t, "quaternion") as number[];
      expect(Math.hypot(...q)).toBeCloseTo(1, 12);
    }
  });
});

describe("sampleTracks", () => {
  const take = doc({
    durationFrames: 30,
    tracks: [
      track("move", "position", [key(0, [0, 0, 0]), key(10, [10, 20, 30])]),
      track("fade", "opacity", [key(0, 1, { interpolation: "hold" }), key(10, 0)]),
      track("show", "visible", [
        key(5, false, { interpolation: "hold" }),
        key(15, true, { interpolation: "hold" }),
      ]),
      track(
        "jump",
        "position",
        [key(0, [0, 0, 0], { interpolation: "bezier", bezier: [0.5, 4, 0.5, 1] }), key(10, [1, 0, 0])],
        "ball",
      ),
    ],
  });
  const at = (frame: number) => Object.fromEntries(sampleTracks(take, frame).map((s) => [s.track, s.value]));

  it.each([
    [0, [0, 0, 0], 1, false],
    [5, [5, 10, 15], 1, false],
    [9.999, [9.999, 19.998, 29.997], 1, false],
    [10, [10, 20, 30], 0, false],
    [15, [10, 20, 30], 0, true],
    [29, [10, 20, 30], 0, true],
  ])("at frame %s", (frame, position, opacity, visible) => {
    const values = at(frame);
    (values.move as number[]).forEach((c, i) => expect(c).toBeCloseTo(position[i], 9));
    expect(values.fade).toBe(opacity);
    expect(values.show).toBe(visible);
  });

  it("lands exactly on the next key and overshoots with the curve", () => {
    expect(at(10).move).toEqual([10, 20, 30]);
    expect((at(3).jump as number[])[0]).toBeGreaterThan(1);
  });

  it("answers records in track order with fresh values", () => {
    const samples = sampleTracks(take, 20);
    expect(samples.map((s) => [s.track, s.target, s.property])).toEqual([
      ["move", "box", "position"],
      ["fade", "box", "opacity"],
      ["show", "box", "visible"],
      ["jump", "ball", "position"],
    ]);
    expect(samples[0].value).not.toBe(take.tracks[0].keys[1].value);
  });

  it("answers the same at a frame whatever frames the take was sampled at before", () => {
    // Forward by steps, within a segment, across several keys at once, backwards and before the first key.
    const frames = [0, 1, 1.5, 4, 5, 6, 9.999, 10, 14, 15, 16, 29, 3, 2.5, 16, 14.5, 4.9, 29, 0, 7];
    const walked = frames.map((frame) => sampleTracks(take, frame));
    const fresh = frames.map((frame) => sampleTracks(structuredClone(take), frame));
    expect(walked).toEqual(fresh);
  });

  it.each([-0.1, 29.5, 30, Number.NaN])("refuses frame %s", (frame) => {
    expect(() => sampleTracks(take, frame)).toThrow("Frame is outside the motion document");
  });
});

describe("shotAt", () => {
  const moving = shot("move", 10, 20, {
    end: { position: [10, 1, 5], quaternion: [0, 1, 0, 0], fov: 20 },
    interpolation: "linear",
  });
  const take = doc({
    durationFrames: 40,
    shots: [
      shot("still", 0, 5),
      moving,
      shot("blip", 30, 31, { end: { position: [9, 9, 9], quaternion: [0, 0, 0, 1], fov: 90 } }),
    ],
  });

  it("moves the camera from the start pose on the first frame to the end pose on the last", () => {
    expect(shotAt(take, 10)).toEqual(moving);
    const last = shotAt(take, 19)!;
    expect(last.position).toEqual([10, 1, 5]);
    expect(sameRotation(last.quaternion, [0, 1, 0, 0])).toBeLessThan(1e-12);
    expect(last.fov).toBe(20);
    expect(last.end).toEqual(moving.end);
    expect(shotAt(take, 19.5)!.fov).toBe(20);
    expect(shotAt(take, 14.5)!.fov).toBeCloseTo(35, 12);
  });

  it("returns still and one-frame shots unchanged, and nothing between shots", () => {
    expect(shotAt(take, 4.5)).toEqual(shot("still", 0, 5));
    expect(shotAt(take, 30)).toEqual(take.shots![2]);
    expect(shotAt(take, 5)).toBeUndefined();
    expect(shotAt(take, 25)).toBeUndefined();
    expect(shotAt(doc(), 0)).toBeUndefined();
  });

  it("eases the move smoothly when no interpolation is given", () => {
    const smooth = doc({ shots: [{ ...moving, interpolation: undefined }] });
    expect(shotAt(smooth, 12.25)!.position[0]).toBeCloseTo(0.15625 * 10, 12);
  });

  it("refuses frames outside the take", () => {
    expect(shotAt(take, 39.5)).toBeUndefined();
    expect(() => shotAt(take, 40)).toThrow("Frame is outside the motion document");
    expect(() => shotAt(take, -1)).toThrow("Frame is outside the motion document");
  });
});

describe("clipGainAt", () => {
  const faded = clip("a", {
    startFrame: 100,
    durationFrames: 10,
    gain: 0.8,
    fadeInFrames: 4,
    fadeOutFrames: 4,
  });

  it.each([
    [99, 0],
    [100, 0],
    [102, 0.4],
    [105, 0.8],
    [109, 0.2],
    [110, 0],
  ])("at frame %s gives %s", (frame, gain) => {
    expect(clipGainAt(faded, frame)).toBeCloseTo(gain, 12);
  });

  it("is silent when muted and full without fades", () => {
    for (const frame of [100, 102, 105, 109]) expect(clipGainAt({ ...faded, muted: true }, frame)).toBe(0);
    expect(clipGainAt(clip("b", { gain: 0.5 }), 0)).toBe(0.5);
    expect(clipGainAt(faded, Number.NaN)).toBe(0);
  });
});
