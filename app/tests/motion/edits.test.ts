import { describe, expect, it } from "vitest";
import type { MotionDocument } from "../../src/motion/document";
import { applyMotionEdit, keyEdit, poseEdits } from "../../src/motion/edits";
import type { MotionEdit } from "../../src/motion/edits";
import { validateMotionDocument } from "../../src/motion/validate";
import { clip, collectObjects, doc, key, randomDocument, randomSource, shot, track } from "./fixtures";

const walk = () =>
  doc({
    tracks: [
      track("walk", "position", [
        key(10, [0, 0, 0], { interpolation: "bezier", bezier: [0.1, 0.2, 0.3, 1.5] }),
        key(20, [1, 0, 0]),
      ]),
    ],
  });

describe("applyMotionEdit", () => {
  describe("key", () => {
    it.each([
      [["track-1", "track-3"], "track-2"],
      [["walk"], "track-1"],
      [["track-1", "track-2", "track-x"], "track-3"],
    ])("names a new channel after the lowest free number among %j", (ids, expected) => {
      const take = doc({ tracks: ids.map((id, i) => track(id, "opacity", [key(0, 1)], `o${i}`)) });
      const result = applyMotionEdit(take, {
        type: "key",
        target: "new",
        property: "scale",
        key: key(5, [2, 2, 2]),
      });
      expect(result.tracks.at(-1)).toEqual(track(expected, "scale", [key(5, [2, 2, 2])], "new"));
    });

    it("replaces a key at the same frame whole and keeps keys sorted", () => {
      const result = applyMotionEdit(walk(), {
        type: "key",
        target: "box",
        property: "position",
        key: key(10, [5, 5, 5]),
      });
      expect(result.tracks[0].keys).toEqual([key(10, [5, 5, 5]), key(20, [1, 0, 0])]);
      const earlier = applyMotionEdit(result, {
        type: "key",
        target: "box",
        property: "position",
        key: key(3, [9, 9, 9]),
      });
      expect(earlier.tracks[0].keys.map((k) => k.frame)).toEqual([3, 10, 20]);
    });

    it("refuses a key outside the take", () => {
      expect(() =>
        applyMotionEdit(walk(), {
          type: "key",
          target: "box",
          property: "position",
          key: key(100, [0, 0, 0]),
        }),
      ).toThrow(
        "Invalid motion document: keys of walk must have unique, increasing frames within the duration",
      );
    });
  });

  describe("keyEdit and poseEdits", () => {
    it("keeps the easing of the key already at that frame and copies the value", () => {
      const value = [7, 7, 7];
      const edit = keyEdit(walk(), "box", "position", 10, value);
      expect(edit).toEqual({
        type: "key",
        target: "box",
        property: "position",
        key: { frame: 10, value: [7, 7, 7], interpolation: "bezier", bezier: [0.1, 0.2, 0.3, 1.5] },
      });
      expect(edit.key.value).not.toBe(value);
      expect(applyMotionEdit(walk(), edit).tracks[0].keys[0]).toEqual(edit.key);
    });

    it.each([
      ["visible", true, "hold"],
      ["opacity", 0.5, "linear"],
      ["position", [0, 0, 0], "linear"],
    ] as const)("starts a new %s channel from %j with %s easing", (property, value, interpolation) => {
      const edit = keyEdit(walk(), "lamp", property, 4, value as never);
      expect(edit.key).toEqual({ frame: 4, value, interpolation });
      expect(applyMotionEdit(walk(), edit).tracks[1].keys).toEqual([edit.key]);
    });

    it("keys a whole pose in position, rotation, scale order", () => {
      const edits = poseEdits(walk(), "box", 20, {
        position: [1, 2, 3],
        quaternion: [0, 0, 0, 1],
        scale: [2, 2, 2],
      });
      expect(edits.map((edit) => [edit.property, edit.key.value])).toEqual([
        ["position", [1, 2, 3]],
        ["quaternion", [0, 0, 0, 1]],
        ["scale", [2, 2, 2]],
      ]);
      const posed = edits.reduce(applyMotionEdit, walk());
      expect(posed.tracks.map((t) => t.id)).toEqual(["walk", "track-1", "track-2"]);
    });
  });

  describe("track edits", () => {
    it("moves a key, keeping its value and easing", () => {
      const moved = applyMotionEdit(walk(), { type: "move-key", track: "walk", from: 10, to: 30 });
      expect(moved.tracks[0].keys).toEqual([
        key(20, [1, 0, 0]),
        key(30, [0, 0, 0], { interpolation: "bezier", bezier: [0.1, 0.2, 0.3, 1.5] }),
      ]);
      expect(applyMotionEdit(walk(), { type: "move-key", track: "walk", from: 10, to: 10 })).toEqual(walk());
    });

    it.each<[string, MotionEdit, string]>([
      [
        "a move onto another key",
        { type: "move-key", track: "walk", from: 10, to: 20 },
        "There is already a keyframe at that frame.",
      ],
      [
        "a move before the take",
        { type: "move-key", track: "walk", from: 10, to: -1 },
        "Invalid motion document: keys of walk must have unique, increasing frames within the duration",
      ],
      [
        "a move past the take",
        { type: "move-key", track: "walk", from: 20, to: 100 },
        "Invalid motion document: keys of walk must have unique, increasing frames within the duration",
      ],
      [
        "a move of a missing key",
        { type: "move-key", track: "walk", from: 11, to: 12 },
        "That keyframe no longer exists.",
      ],
      [
        "a move on a missing track",
        { type: "move-key", track: "gone", from: 10, to: 12 },
        "That track no longer exists.",
      ],
      [
        "a key removal on a missing track",
        { type: "remove-key", track: "gone", frame: 10 },
        "That track no longer exists.",
      ],
      [
        "a track removal of a missing track",
        { type: "remove-track", track: "gone" },
        "That track no longer exists.",
      ],
      [
        "a length that cuts a key",
        { type: "duration", frames: 20 },
        "Invalid motion document: keys of walk must have unique, increasing frames within the duration",
      ],
    ])("refuses %s and leaves the take alone", (_, edit, message) => {
      const take = walk();
      const before = JSON.stringify(take);
      expect(() => applyMotionEdit(take, edit)).toThrow(message);
      expect(JSON.stringify(take)).toBe(before);
    });

    it("removes keys, and the track with its last key", () => {
      const once = applyMotionEdit(walk(), { type: "remove-key", track: "walk", frame: 20 });
      expect(once.tracks[0].keys.map((k) => k.frame)).toEqual([10]);
      expect(applyMotionEdit(once, { type: "remove-key", track: "walk", frame: 10 }).tracks).toEqual([]);
      expect(applyMotionEdit(walk(), { type: "remove-key", track: "walk", frame: 15 })).toEqual(walk());
      expect(applyMotionEdit(walk(), { type: "remove-track", track: "walk" }).tracks).toEqual([]);
    });
  });

  describe("duration", () => {
    it("changes the length when everything still fits", () => {
      const take = doc({
        tracks: [track("t", "opacity", [key(49, 1)])],
        shots: [shot("s", 0, 50)],
        audio: [clip("a", { startFrame: 40, durationFrames: 10 })],
      });
      expect(applyMotionEdit(take, { type: "duration", frames: 50 }).durationFrames).toBe(50);
      expect(() => applyMotionEdit(take, { type: "duration", frames: 49 })).toThrow(
        "Invalid motion document: keys of t",
      );
    });
  });

  describe("shots", () => {
    const take = () => doc({ shots: [shot("a", 0, 10), shot("b", 20, 30)] });

    it("adds, replaces in start order and removes shots", () => {
      const added = applyMotionEdit(doc(), { type: "shot", shot: shot("a", 5, 9) });
      expect(added.shots).toEqual([shot("a", 5, 9)]);
      const moved = applyMotionEdit(take(), { type: "shot", shot: shot("a", 40, 50) });
      expect(moved.shots!.map((s) => s.id)).toEqual(["b", "a"]);
      expect(applyMotionEdit(take(), { type: "remove-shot", id: "a" }).shots).toEqual([shot("b", 20, 30)]);
      expect(applyMotionEdit(take(), { type: "remove-shot", id: "zzz" })).toEqual(take());
      expect(applyMotionEdit(doc(), { type: "remove-shot", id: "a" }).shots).toEqual([]);
    });

    it("refuses a shot moved onto its neighbour", () => {
      expect(() => applyMotionEdit(take(), { type: "shot", shot: shot("a", 25, 35) })).toThrow(
        "Invalid motion document: shots must be ordered, non-overlapping ranges inside the duration",
      );
    });
  });

  describe("audio", () => {
    it("appends clips, moves a replaced clip to the end and removes clips", () => {
      const take = doc({ audio: [clip("a"), clip("b")] });
      const replaced = applyMotionEdit(take, { type: "audio", clip: clip("a", { gain: 0.5 }) });
      expect(replaced.audio).toEqual([clip("b"), clip("a", { gain: 0.5 })]);
      expect(applyMotionEdit(doc(), { type: "audio", clip: clip("c") }).audio).toEqual([clip("c")]);
      expect(applyMotionEdit(take, { type: "remove-audio", id: "a" }).audio).toEqual([clip("b")]);
      expect(applyMotionEdit(doc(), { type: "remove-audio", id: "a" }).audio).toEqual([]);
      expect(() =>
        applyMotionEdit(take, { type: "audio", clip: clip("d", { startFrame: 90, durationFrames: 20 }) }),
      ).toThrow("Invalid motion audio: clip must fit within the take");
    });
  });

  it("refuses a broken take before applying anything", () => {
    const broken = { ...doc(), durationFrames: 0 } as MotionDocument;
    expect(() => applyMotionEdit(broken, { type: "duration", frames: 10 })).toThrow(
      "Invalid motion document: durationFrames must be an integer from 1 to 10000000",
    );
  });

  describe("on a take it made itself", () => {
    const take = () =>
      validateMotionDocument(
        doc({
          durationFrames: 30,
          tracks: [
            track("a", "position", [key(0, [0, 0, 0]), key(10, [1, 1, 1])], "box"),
            track("b", "opacity", [key(0, 1), key(20, 0)], "box"),
            track("c", "scale", [key(5, [1, 1, 1])], "ball"),
          ],
        }),
      );

    it.each<[string, MotionEdit, string[]]>([
      ["a new key", { type: "key", target: "box", property: "opacity", key: key(4, 0.5) }, ["a", "c"]],
      ["a moved key", { type: "move-key", track: "c", from: 5, to: 6 }, ["a", "b"]],
      ["a removed key", { type: "remove-key", track: "a", frame: 10 }, ["b", "c"]],
      ["a longer take", { type: "duration", frames: 40 }, ["a", "b", "c"]],
      ["a shorter take that still holds every key", { type: "duration", frames: 21 }, ["a", "b", "c"]],
    ])("copies only what %s changes, never the edit's own objects", (_, edit, kept) => {
      const before = take();
      const text = JSON.stringify(before);
      const first = applyMotionEdit(before, edit);
      // The result is again a take of its own, so a second edit also copies only what it changes.
      const second = applyMotionEdit(first, {
        type: "key",
        target: "ball",
        property: "scale",
        key: key(7, [2, 2, 2]),
      });
      for (const result of [first, second]) {
        expect(JSON.stringify(result)).toBe(JSON.stringify(validateMotionDocument(result)));
      }
      const shared = first.tracks.filter((t) => before.tracks.includes(t)).map((t) => t.id);
      expect(shared).toEqual(kept);
      expect(second.tracks.filter((t) => t.id !== "c").every((t) => first.tracks.includes(t))).toBe(true);
      const foreign = collectObjects(edit);
      expect([...collectObjects(first)].filter((object) => foreign.has(object))).toEqual([]);
      expect(JSON.stringify(before)).toBe(text);
    });

    it("still refuses a shorter take that leaves a shared track's key outside it", () => {
      expect(() => applyMotionEdit(take(), { type: "duration", frames: 15 })).toThrow(
        "Invalid motion document: keys of b must have unique, increasing frames within the duration",
      );
    });
  });

  it("leaves its input alone, shares nothing with it and treats a raw take like its validated copy", () => {
    let applied = 0;
    let refusedEdits = 0;
    for (let seed = 1; seed <= 30; seed++) {
      const random = randomSource(seed);
      const raw = randomDocument(random) as unknown as MotionDocument;
      const take = validateMotionDocument(raw);
      const before = JSON.stringify(raw);
      const frameIn = (span: number) => Math.floor(random() * span);
      const edits: MotionEdit[] = [
        {
          type: "key",
          target: "object-0",
          property: "opacity",
          key: key(frameIn(2 * take.durationFrames), 0.5),
        },
        ...take.tracks.map((t): MotionEdit => ({
          type: "move-key",
          track: t.id,
          from: t.keys[0].frame,
          to: frameIn(take.durationFrames),
        })),
        ...take.tracks.map((t): MotionEdit => ({
          type: "remove-key",
          track: t.id,
          frame: t.keys.at(-1)!.frame,
        })),
        { type: "duration", frames: frameIn(take.durationFrames) + 1 },
        { type: "shot", shot: shot("new", frameIn(take.durationFrames), take.durationFrames) },
        { type: "remove-shot", id: "shot-0" },
        { type: "audio", clip: clip("music", { durationFrames: 1 + frameIn(take.durationFrames) }) },
        { type: "remove-audio", id: "fx" },
      ];
      for (const edit of edits) {
        const editBefore = JSON.stringify(edit);
        const outcome = (document: MotionDocument) => {
          try {
            return applyMotionEdit(document, edit);
          } catch (error) {
            return (error as Error).message;
          }
        };
        const result = outcome(raw);
        expect(JSON.stringify(result)).toBe(JSON.stringify(outcome(take)));
        if (typeof result === "string") {
          refusedEdits++;
        } else {
          applied++;
          expect(JSON.stringify(result)).toBe(JSON.stringify(validateMotionDocument(result)));
          const foreign = collectObjects(edit, collectObjects(raw));
          expect([...collectObjects(result)].filter((object) => foreign.has(object))).toEqual([]);
        }
        expect(JSON.stringify(raw)).toBe(before);
        expect(JSON.stringify(edit)).toBe(editBefore);
      }
    }
    expect(applied).toBeGreaterThan(100);
    expect(refusedEdits).toBeGreaterThan(10);
  });
});
