import { describe, expect, it } from "vitest";
import { emptyMotionDocument } from "../../src/motion/document";

import { validateEasingControls, validateMotionDocument } from "../../src/motion/validate";
import { clip, collectObjects, doc, key, randomDocument, randomSource, shot, track } from "./fixtures";

const refused = (rule: string) => `Invalid motion document: ${rule}`;

function position(keys = [key(0, [0, 0, 0])]) {
  return track("move", "position", keys);
}

describe("validateMotionDocument", () => {
  it("keeps the empty take as it is, without shots or audio", () => {
    const empty = emptyMotionDocument();
    expect(validateMotionDocument(empty)).toEqual(empty);
    expect(JSON.stringify(validateMotionDocument(empty))).toBe(
      '{"version":1,"fps":{"numerator":30,"denominator":1},"durationFrames":150,"tracks":[]}',
    );
  });

  it.each([
    ["not an object", [], "version must be 1"],
    ["null", null, "version must be 1"],
    ["version 2", doc({ version: 2 as 1 }), "version must be 1"],
    ["version as text", { ...doc(), version: "1" }, "version must be 1"],
    ["241 fps", doc({ fps: { numerator: 241, denominator: 1 } }), "frame rate must be between 1 and 240"],
    [
      "half a frame per second",
      doc({ fps: { numerator: 1, denominator: 2 } }),
      "frame rate must be between 1 and 240",
    ],
    [
      "denominator above 10000",
      doc({ fps: { numerator: 20000, denominator: 10001 } }),
      "frame rate must be between 1 and 240",
    ],
    [
      "fractional numerator",
      doc({ fps: { numerator: 29.97, denominator: 1 } }),
      "frame rate must be between 1 and 240",
    ],
    ["fps missing", { ...doc(), fps: undefined }, "frame rate must be between 1 and 240"],
    ["zero frames", doc({ durationFrames: 0 }), "durationFrames must be an integer from 1 to 10000000"],
    [
      "too many frames",
      doc({ durationFrames: 10000001 }),
      "durationFrames must be an integer from 1 to 10000000",
    ],
    [
      "fractional frames",
      doc({ durationFrames: 1.5 }),
      "durationFrames must be an integer from 1 to 10000000",
    ],
    [
      "frames as text",
      { ...doc(), durationFrames: "100" },
      "durationFrames must be an integer from 1 to 10000000",
    ],
    ["tracks missing", { ...doc(), tracks: undefined }, "tracks must be an array of at most 4096 tracks"],
    [
      "4097 tracks",
      doc({
        tracks: Array.from({ length: 4097 }, (_, i) =>
          track(`t${i}`, "position", [key(0, [0, 0, 0])], `o${i}`),
        ),
      }),
      "tracks must be an array of at most 4096 tracks",
    ],
    [
      "track id with a space",
      doc({ tracks: [track("my track", "position", [key(0, [0, 0, 0])])] }),
      "track 0 has an invalid id, target or property",
    ],
    [
      "unknown property",
      doc({ tracks: [position(), track("t", "rotation" as "position", [key(0, [0, 0, 0])])] }),
      "track 1 has an invalid id, target or property",
    ],
    [
      "duplicate id",
      doc({ tracks: [position(), { ...position(), target: "other" }] }),
      "duplicate track id move",
    ],
    [
      "duplicate binding",
      doc({ tracks: [position(), { ...position(), id: "move-2" }] }),
      "duplicate binding box/position",
    ],
    ["no keys", doc({ tracks: [position([])] }), "each track needs keys, with at most 100000 keys in total"],
    [
      "key at the duration",
      doc({ tracks: [position([key(100, [0, 0, 0])])] }),
      "keys of move must have unique, increasing frames within the duration",
    ],
    [
      "negative frame",
      doc({ tracks: [position([key(-1, [0, 0, 0])])] }),
      "keys of move must have unique, increasing frames within the duration",
    ],
    [
      "repeated frame",
      doc({ tracks: [position([key(3, [0, 0, 0]), key(3, [1, 0, 0])])] }),
      "keys of move must have unique, increasing frames within the duration",
    ],
    [
      "decreasing frames",
      doc({ tracks: [position([key(5, [0, 0, 0]), key(3, [1, 0, 0])])] }),
      "keys of move must have unique, increasing frames within the duration",
    ],
    [
      "unknown interpolation",
      doc({ tracks: [position([key(0, [0, 0, 0], { interpolation: "ease" as "linear" })])] }),
      "interpolation must be hold, linear, smooth or bezier",
    ],
    [
      "visible with linear",
      doc({ tracks: [track("v", "visible", [key(0, true)])] }),
      "visibility requires boolean values and hold interpolation",
    ],
    [
      "visible with a number",
      doc({ tracks: [track("v", "visible", [key(0, 1, { interpolation: "hold" })])] }),
      "visibility requires boolean values and hold interpolation",
    ],
    [
      "opacity above 1",
      doc({ tracks: [track("o", "opacity", [key(0, 1.5)])] }),
      "opacity must be between 0 and 1",
    ],
    [
      "morph as text",
      doc({ tracks: [track("m", "morph:Smile", [key(0, "0.5" as never)])] }),
      "morph:Smile must be between 0 and 1",
    ],
    [
      "position with 4 numbers",
      doc({ tracks: [position([key(0, [0, 0, 0, 0])])] }),
      "position requires 3 finite components",
    ],
    [
      "scale with NaN",
      doc({ tracks: [track("s", "scale", [key(0, [1, Number.NaN, 1])])] }),
      "scale requires 3 finite components",
    ],
    [
      "bone with 3 numbers",
      doc({ tracks: [track("b", "bone:Upper Arm", [key(0, [0, 0, 0])])] }),
      "bone:Upper Arm requires 4 finite components",
    ],
    [
      "zero quaternion",
      doc({ tracks: [track("q", "quaternion", [key(0, [0, 0, 0, 0])])] }),
      "quaternion must have nonzero finite length",
    ],
    [
      "overflowing quaternion",
      doc({ tracks: [track("q", "quaternion", [key(0, [1e308, 1e308, 1e308, 1e308])])] }),
      "quaternion must have nonzero finite length",
    ],
    [
      "linear key with controls",
      doc({ tracks: [position([key(0, [0, 0, 0], { bezier: [0, 0, 1, 1] })])] }),
      "bezier controls require bezier interpolation",
    ],
    [
      "bezier without controls",
      doc({ tracks: [position([key(0, [0, 0, 0], { interpolation: "bezier" })])] }),
      "bezier requires [x1,y1,x2,y2], x between 0 and 1 and y between -4 and 4",
    ],
    [
      "bezier x above 1",
      doc({ tracks: [position([key(0, [0, 0, 0], { interpolation: "bezier", bezier: [1.1, 0, 1, 1] })])] }),
      "bezier requires [x1,y1,x2,y2], x between 0 and 1 and y between -4 and 4",
    ],
    [
      "bezier y below -4",
      doc({ tracks: [position([key(0, [0, 0, 0], { interpolation: "bezier", bezier: [0, -4.5, 1, 1] })])] }),
      "bezier requires [x1,y1,x2,y2], x between 0 and 1 and y between -4 and 4",
    ],
    [
      "opacity overshoot",
      doc({
        tracks: [
          track("o", "opacity", [key(0, 0.5, { interpolation: "bezier", bezier: [0.4, -0.5, 0.6, 1] })]),
        ],
      }),
      "opacity and morph bezier controls must keep y between 0 and 1; overshoot is only available for transforms",
    ],
    [
      "overshoot past the largest number",
      doc({
        tracks: [
          position([
            key(0, [1e308, 0, 0], { interpolation: "bezier", bezier: [0.5, 4, 0.5, 1] }),
            key(10, [-1e308, 0, 0]),
          ]),
        ],
      }),
      "bezier transform control values must remain finite",
    ],
  ])("refuses %s", (_, value, rule) => {
    expect(() => validateMotionDocument(value)).toThrow(refused(rule));
  });

  it.each([
    ["a quaternion of length 2", [0, 0, 0, 2], [0, 0, 0, 1]],
    ["a quaternion within 1e-12 of unit length", [0, 0, 0, 1 + 1e-13], [0, 0, 0, 1 + 1e-13]],
    ["a tiny but valid quaternion", [0, 0, 0, 2e-12], [0, 0, 0, 1]],
  ])("normalises %s", (_, value, stored) => {
    const [quaternion, bone] = validateMotionDocument(
      doc({ tracks: [track("q", "quaternion", [key(0, value)]), track("b", "bone:Head", [key(0, value)])] }),
    ).tracks;
    expect(quaternion.keys[0].value).toEqual(stored);
    expect(bone.keys[0].value).toEqual(stored);
  });

  it("accepts the edges of every range", () => {
    const accepted = doc({
      fps: { numerator: 30000, denominator: 1001 },
      tracks: [
        position([
          key(0, [0, 0, 0], { interpolation: "bezier", bezier: [0.4, -0.5, 0.6, 1] }),
          key(99, [1, 1, 1]),
        ]),
        track("o", "opacity", [key(0, 0), key(1, 1, { interpolation: "bezier", bezier: [0, 0, 1, 1] })]),
        track("v", "visible", [key(0, false, { interpolation: "hold" })]),
        track("m", "morph:Smile: wide", [key(0, 0.25)]),
      ],
    });
    expect(validateMotionDocument(accepted)).toEqual(accepted);
  });

  it("allows 100000 keys over all tracks and refuses one more", () => {
    const keys = (count: number) => Array.from({ length: count }, (_, frame) => key(frame, 0.5));
    const take = (last: number) =>
      doc({
        durationFrames: 60000,
        tracks: [track("a", "opacity", keys(50000)), track("b", "morph:Smile", keys(last))],
      });
    expect(validateMotionDocument(take(50000)).tracks[1].keys).toHaveLength(50000);
    expect(() => validateMotionDocument(take(50001))).toThrow(
      refused("each track needs keys, with at most 100000 keys in total"),
    );
  });

  it("reports the first broken rule only", () => {
    const twoFaults = doc({
      tracks: [position([key(0, [0, 0, 0]), key(0, [1, 1, 1])]), track("bad id", "opacity", [])],
      shots: [shot("s", 5, 1)],
    });
    expect(() => validateMotionDocument(twoFaults)).toThrow(
      refused("keys of move must have unique, increasing frames within the duration"),
    );
    // Values are checked key by key before the overshoot of any segment.
    const laterValue = doc({
      tracks: [
        position([
          key(0, [1e308, 0, 0], { interpolation: "bezier", bezier: [0.5, 4, 0.5, 1] }),
          key(5, [-1e308, 0, 0]),
          key(9, [0, 0]),
        ]),
      ],
    });
    expect(() => validateMotionDocument(laterValue)).toThrow(
      refused("position requires 3 finite components"),
    );
  });

  describe("shots", () => {
    const withShots = (...shots: unknown[]) => ({ ...doc({ durationFrames: 30 }), shots });

    it.each([
      ["not an array", { ...doc(), shots: {} }, "shots must contain at most 4096 shots"],
      [
        "4097 shots",
        { ...doc(), shots: Array.from({ length: 4097 }, (_, i) => shot(`s${i}`, i, i + 1)) },
        "shots must contain at most 4096 shots",
      ],
      ["a blank name", withShots(shot("a", 0, 5, { name: "   " })), "shot needs a unique id and name"],
      [
        "a name of 161 units",
        withShots(shot("a", 0, 5, { name: "x".repeat(161) })),
        "shot needs a unique id and name",
      ],
      ["a repeated id", withShots(shot("a", 0, 5), shot("a", 5, 9)), "shot needs a unique id and name"],
      [
        "a camera that is no identity",
        withShots(shot("a", 0, 5, { camera: "main camera" })),
        "shot camera must be a stable identity",
      ],
      [
        "overlapping shots",
        withShots(shot("a", 0, 10), shot("b", 9, 12)),
        "shots must be ordered, non-overlapping ranges inside the duration",
      ],
      [
        "an empty shot",
        withShots(shot("a", 4, 4)),
        "shots must be ordered, non-overlapping ranges inside the duration",
      ],
      [
        "a shot past the end",
        withShots(shot("a", 0, 31)),
        "shots must be ordered, non-overlapping ranges inside the duration",
      ],
      [
        "a short position",
        withShots(shot("a", 0, 5, { position: [0, 0] as never })),
        "shot camera pose is invalid",
      ],
      ["a zero quaternion", withShots(shot("a", 0, 5, { quaternion: [0, 0, 0, 0] })), "shot lens is invalid"],
      ["a field of view of 180", withShots(shot("a", 0, 5, { fov: 180 })), "shot lens is invalid"],
      ["far before near", withShots(shot("a", 0, 5, { near: 2, far: 2 })), "shot lens is invalid"],
      [
        "an unknown interpolation",
        withShots(shot("a", 0, 5, { interpolation: "ease" as "linear" })),
        "shot interpolation must be hold, linear, smooth or bezier",
      ],
      [
        "controls without interpolation",
        withShots(shot("a", 0, 5, { bezier: [0, 0, 1, 1] })),
        "bezier controls require bezier interpolation",
      ],
      [
        "an overshooting move",
        withShots(shot("a", 0, 5, { interpolation: "bezier", bezier: [0, 0, 1, 1.5] })),
        "camera movement bezier controls must keep y between 0 and 1; overshoot is only available for transforms",
      ],
      [
        "an end without fov",
        withShots(shot("a", 0, 5, { end: { position: [0, 0, 0], quaternion: [0, 0, 0, 1] } as never })),
        "shot ending camera pose or lens is invalid",
      ],
      [
        "an end with a zero quaternion",
        withShots(shot("a", 0, 5, { end: { position: [0, 0, 0], quaternion: [0, 0, 0, 0], fov: 40 } })),
        "shot ending quaternion must have nonzero finite length",
      ],
    ])("refuses %s", (_, value, rule) => {
      expect(() => validateMotionDocument(value)).toThrow(refused(rule));
    });

    it("accepts adjoining shots up to the last frame, trims names and normalises rotations", () => {
      const [first, second] = validateMotionDocument(
        withShots(
          shot("a", 0, 10, { name: "  Wide  ", quaternion: [0, 0, 0, 2] }),
          shot("b", 10, 30, {
            end: { position: [1, 1, 1], quaternion: [0, 2, 0, 0], fov: 30 },
            interpolation: "linear",
          }),
        ),
      ).shots!;
      expect(first.name).toBe("Wide");
      expect(first.quaternion).toEqual([0, 0, 0, 1]);
      expect(second.end).toEqual({ position: [1, 1, 1], quaternion: [0, 1, 0, 0], fov: 30 });
    });

    it("keeps an empty shot list and an empty clip list", () => {
      expect(validateMotionDocument({ ...doc(), shots: [], audio: [] })).toEqual({
        ...doc(),
        shots: [],
        audio: [],
      });
    });
  });

  it("writes members in canonical order and drops the ones no record defines", () => {
    const scrambled = {
      extra: 1,
      audio: [
        {
          fadeOutFrames: 0,
          fadeInFrames: 0,
          muted: false,
          gain: 1,
          offsetSeconds: 0,
          durationFrames: 5,
          startFrame: 0,
          source: "a.ogg",
          name: "A",
          id: "a",
          x: 1,
        },
      ],
      shots: [
        {
          bezier: [0, 0, 1, 1],
          interpolation: "bezier",
          end: { fov: 20, quaternion: [0, 0, 0, 1], position: [0, 0, 0], x: 1 },
          far: 10,
          near: 1,
          fov: 40,
          quaternion: [0, 0, 0, 1],
          position: [0, 0, 0],
          endFrame: 5,
          startFrame: 0,
          camera: "cam",
          name: "S",
          id: "s",
          x: 1,
        },
      ],
      tracks: [
        {
          keys: [{ x: 1, bezier: [0, 0, 1, 1], interpolation: "bezier", value: 1, frame: 0 }],
          property: "opacity",
          target: "box",
          id: "t",
          x: 1,
        },
      ],
      durationFrames: 10,
      fps: { denominator: 1, numerator: 24, x: 1 },
      version: 1,
    };
    expect(JSON.stringify(validateMotionDocument(scrambled))).toBe(
      JSON.stringify({
        version: 1,
        fps: { numerator: 24, denominator: 1 },
        durationFrames: 10,
        tracks: [
          {
            id: "t",
            target: "box",
            property: "opacity",
            keys: [{ frame: 0, value: 1, interpolation: "bezier", bezier: [0, 0, 1, 1] }],
          },
        ],
        shots: [
          {
            id: "s",
            name: "S",
            camera: "cam",
            startFrame: 0,
            endFrame: 5,
            position: [0, 0, 0],
            quaternion: [0, 0, 0, 1],
            fov: 40,
            near: 1,
            far: 10,
            end: { position: [0, 0, 0], quaternion: [0, 0, 0, 1], fov: 20 },
            interpolation: "bezier",
            bezier: [0, 0, 1, 1],
          },
        ],
        audio: [
          {
            id: "a",
            name: "A",
            source: "a.ogg",
            startFrame: 0,
            durationFrames: 5,
            offsetSeconds: 0,
            gain: 1,
            muted: false,
            fadeInFrames: 0,
            fadeOutFrames: 0,
          },
        ],
      }),
    );
  });

  it("passes audio to the clip rules with the take's length", () => {
    expect(() =>
      validateMotionDocument({ ...doc({ durationFrames: 30 }), audio: [clip("a", { durationFrames: 31 })] }),
    ).toThrow("Invalid motion audio: clip must fit within the take");
  });

  describe("on generated takes", () => {
    const takes = Array.from({ length: 40 }, (_, seed) => randomDocument(randomSource(seed + 1)));

    it("is idempotent", () => {
      for (const take of takes) {
        const once = validateMotionDocument(take);
        expect(JSON.stringify(validateMotionDocument(once))).toBe(JSON.stringify(once));
      }
    });

    it("returns a copy that shares no object with its input and leaves the input alone", () => {
      for (const take of takes) {
        const before = JSON.stringify(take);
        const inputObjects = collectObjects(take);
        const output = validateMotionDocument(take);
        expect(JSON.stringify(take)).toBe(before);
        expect([...collectObjects(output)].filter((object) => inputObjects.has(object))).toEqual([]);
      }
    });
  });
});

describe("validateEasingControls", () => {
  it("copies bezier controls and refuses controls on other interpolations", () => {
    const controls = [0.1, 2, 0.9, -1];
    const copy = validateEasingControls("bezier", controls);
    expect(copy).toEqual(controls);
    expect(copy).not.toBe(controls);
    expect(validateEasingControls("smooth", undefined)).toBeUndefined();
    expect(() => validateEasingControls("hold", [0, 0, 1, 1])).toThrow(
      refused("bezier controls require bezier interpolation"),
    );
    expect(() => validateEasingControls("bezier", controls, "camera movement")).toThrow(
      refused(
        "camera movement bezier controls must keep y between 0 and 1; overshoot is only available for transforms",
      ),
    );
    expect(() => validateEasingControls("bezier", [0, 0, 1, "1"])).toThrow(
      refused("bezier requires [x1,y1,x2,y2], x between 0 and 1 and y between -4 and 4"),
    );
  });
});
