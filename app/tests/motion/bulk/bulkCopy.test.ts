import { describe, expect, it } from "vitest";
import { applyBulkCopy, bulkCopySummary, planBulkCopy } from "../../../src/motion/bulk/bulkCopy";
import { isNormalisedDocument, validateMotionDocument } from "../../../src/motion/validate";
import { validateBulkAnimation } from "../../../src/motion/bulk/request";
import { seededUnit, seededUnits } from "../../../src/motion/bulk/seededUnit";
import type { MotionDocument } from "../../../src/motion/document";
import { doc, key, track } from "../fixtures";

const prefix = "Invalid bulk animation: ";
const base = { sourceTarget: "cube", targets: ["a"], collision: "reject" };

describe("validateBulkAnimation", () => {
  const jitterRule = "offsets require three finite components; jitter must be nonnegative";
  it.each([
    ["not a record", 5, "sourceTarget must be a stable identity"],
    [
      "a source that is no identity",
      { ...base, sourceTarget: "-x" },
      "sourceTarget must be a stable identity",
    ],
    ["no targets", { ...base, targets: [] }, "targets must contain 1 to 4096 stable identities"],
    [
      "a target that is no identity",
      { ...base, targets: ["a b"] },
      "targets must contain 1 to 4096 stable identities",
    ],
    [
      "4097 targets",
      { ...base, targets: Array.from({ length: 4097 }, (_, i) => `t${i}`) },
      "targets must contain 1 to 4096 stable identities",
    ],
    [
      "a repeated target",
      { ...base, targets: ["a", "a"] },
      "destinations must be unique and exclude the source",
    ],
    [
      "the source as target",
      { ...base, targets: ["cube"] },
      "destinations must be unique and exclude the source",
    ],
    ["another collision", { ...base, collision: "merge" }, "choose reject or replace for existing tracks"],
    ["empty properties", { ...base, properties: [] }, "properties must be unique supported channels"],
    ["unknown property", { ...base, properties: ["colour"] }, "properties must be unique supported channels"],
    [
      "repeated property",
      { ...base, properties: ["scale", "scale"] },
      "properties must be unique supported channels",
    ],
    ["fractional offset", { ...base, frameOffset: 1.5 }, "frameOffset must be a bounded integer"],
    ["unbounded stagger", { ...base, staggerFrames: 10000001 }, "staggerFrames must be a bounded integer"],
    ["random without seed", { ...base, random: {} }, "random requires a seed of 1 to 128 characters"],
    ["empty seed", { ...base, random: { seed: "" } }, "random requires a seed of 1 to 128 characters"],
    [
      "long seed",
      { ...base, random: { seed: "s".repeat(129) } },
      "random requires a seed of 1 to 128 characters",
    ],
    [
      "negative frame jitter",
      { ...base, random: { seed: "1", frameJitter: -1 } },
      "frameJitter must be a nonnegative bounded integer",
    ],
    ["negative position jitter", { ...base, random: { seed: "1", positionJitter: [0, -1, 0] } }, jitterRule],
    ["two-axis offset", { ...base, positionOffset: [1, 2] }, jitterRule],
    ["infinite offset", { ...base, positionOffset: [1, 2, Infinity] }, jitterRule],
  ])("refuses %s", (_, value, rule) => {
    expect(() => validateBulkAnimation(value)).toThrow(prefix + rule);
  });

  it("checks rules in order: the frame offset before a broken seed", () => {
    expect(() => validateBulkAnimation({ ...base, frameOffset: 0.5, random: {} })).toThrow("frameOffset");
  });

  it("keeps only its members, in their order, and copies lists", () => {
    const targets = ["a", "b"];
    const valid = validateBulkAnimation({
      random: { seed: "x", extra: 1 },
      positionOffset: [0, 1, 2],
      extra: true,
      collision: "replace",
      targets,
      sourceTarget: "cube",
    });
    expect(Object.keys(valid)).toEqual(["sourceTarget", "targets", "collision", "positionOffset", "random"]);
    expect(valid.random).toEqual({ seed: "x" });
    expect(valid.targets).not.toBe(targets);
  });
});

describe("seededUnit", () => {
  it.each([
    ["1", "cube", "frame", 0.3730840259231627],
    ["1", "cube", "position-0", 0.8451831582933664],
    ["1", "cube-2", "frame", 0.025836280779913068],
    ["abc", "cube", "frame", 0.40186720225028694],
    // Texts that JSON escapes, and pairs and lone halves of surrogates, anywhere in the three.
    ['say "hi"\\', "cube", "frame", 0.2582616175059229],
    ["1", "tree-\u{1F332}.2", "position-2", 0.6132088857702911],
    ["\u{1F600}\u{1F600}", "a", "position-1", 0.39622073364444077],
    ["\u00e9\u2028", "b", "frame", 0.1510287036653608],
    ["x\ud800", "c", "frame", 0.9662521483842283],
  ])("seed %s, %s, %s", (seed, target, label, expected) => {
    expect(seededUnit(seed, target, label)).toBe(expected);
    expect(seededUnits(seed, target)(label)).toBe(expected);
  });

  it("reads only the high surrogate of a character outside the basic plane", () => {
    // U+1F600 and U+1F601 share their high surrogate, so they hash alike.
    expect(seededUnit("\u{1F600}", "cube", "frame")).toBe(seededUnit("\u{1F601}", "cube", "frame"));
    expect(seededUnit("\u{1F600}", "cube", "frame")).not.toBe(seededUnit("\u{1F600}x", "cube", "frame"));
    const value = seededUnit("\u{1F600}", "cube", "frame");
    expect(value).toBeGreaterThanOrEqual(0);
    expect(value).toBeLessThan(1);
  });
});

/** A cube with position keys at 0 and 23 (24 frames) and a rotation, in a 150-frame take. */
function take(extra: MotionDocument["tracks"] = []): MotionDocument {
  return doc({
    durationFrames: 150,
    tracks: [
      track(
        "t-pos",
        "position",
        [key(0, [0, 0, 0]), key(23, [1, 2, 3], { interpolation: "bezier", bezier: [0.1, 0, 0.9, 1] })],
        "cube",
      ),
      track("t-rot", "quaternion", [key(0, [0, 0, 0, 1]), key(10, [0, 0.6, 0, 0.8])], "cube"),
      ...extra,
    ],
  });
}

describe("planBulkCopy and applyBulkCopy", () => {
  it.each([
    { name: "the editor's checked take", checked: true },
    { name: "a take from elsewhere", checked: false },
  ])("copies onto $name and gives the editor a take it need not check again", ({ checked }) => {
    const source = checked ? validateMotionDocument(take()) : take();
    const { document } = applyBulkCopy(source, { ...base, targets: ["a", "b"] });
    expect(isNormalisedDocument(document)).toBe(true);
    expect(document.tracks.slice(0, 2)).toEqual(source.tracks);
    expect(document.tracks[0] === source.tracks[0]).toBe(checked);
    expect(document.tracks).toHaveLength(6);
  });

  it("staggers three destinations by +10, +15 and +20", () => {
    const request = { ...base, targets: ["a", "b", "c"], frameOffset: 10, staggerFrames: 5 };
    const { document, summary } = applyBulkCopy(take(), request);
    const firstKeys = document.tracks
      .slice(2)
      .map((item) => [item.target, item.property, item.keys[0].frame]);
    expect(firstKeys).toEqual([
      ["a", "position", 10],
      ["a", "quaternion", 10],
      ["b", "position", 15],
      ["b", "quaternion", 15],
      ["c", "position", 20],
      ["c", "quaternion", 20],
    ]);
    expect(summary).toEqual({
      targets: 3,
      copiedTracks: 6,
      copiedKeys: 12,
      replacedTracks: 0,
      totalTracks: 8,
      totalKeys: 16,
      firstFrame: 10,
      lastFrame: 43,
    });
  });

  it.each([
    ["copies ending at the take's last frame + 1", { frameOffset: 127 }],
    ["copies starting before frame 0", { frameOffset: -1 }],
  ])("refuses %s", (_, shift) => {
    expect(() => planBulkCopy(take(), { ...base, ...shift })).toThrow(
      prefix + "copied keys fall outside the take; adjust offsets or duration",
    );
  });

  it("accepts copies that end on the take's last frame", () => {
    expect(bulkCopySummary(take(), { ...base, frameOffset: 126 }).lastFrame).toBe(149);
  });

  it("with reject, refuses a destination that has a rotation track, naming it and the channel", () => {
    const existing = track("mine", "quaternion", [key(4, [0, 0, 0, 1])], "b");
    expect(() => planBulkCopy(take([existing]), { ...base, targets: ["a", "b"] })).toThrow(
      prefix + "b already has a quaternion track; choose replace explicitly",
    );
  });

  it("with replace, keeps the replaced track's id and place", () => {
    const existing = track("mine", "quaternion", [key(4, [0, 0, 0, 1])], "b");
    const later = track("other", "opacity", [key(0, 1)], "z");
    const { document, summary } = applyBulkCopy(take([existing, later]), {
      ...base,
      targets: ["b"],
      collision: "replace",
    });
    expect(document.tracks.map((item) => item.id)).toEqual(["t-pos", "t-rot", "mine", "other", "track-1"]);
    expect(document.tracks[2].keys.map((item) => item.frame)).toEqual([0, 10]);
    expect(summary.replacedTracks).toBe(1);
    expect(summary.totalTracks).toBe(5);
    expect(summary.totalKeys).toBe(2 + 2 + 2 + 1 + 2);
  });

  it("gives new tracks the smallest free track-<n> ids", () => {
    const used = [
      track("track-1", "opacity", [key(0, 1)], "x"),
      track("track-3", "opacity", [key(0, 1)], "y"),
    ];
    const { document } = applyBulkCopy(take(used), { ...base, targets: ["a", "b"] });
    expect(document.tracks.slice(4).map((item) => item.id)).toEqual([
      "track-2",
      "track-4",
      "track-5",
      "track-6",
    ]);
  });

  it("refuses 2049 destinations of a two-track source by the track limit", () => {
    const targets = Array.from({ length: 2049 }, (_, i) => `t${i}`);
    expect(() => planBulkCopy(take(), { ...base, targets })).toThrow(
      prefix + "result exceeds 4096 tracks or 100000 keys; reduce the destination count",
    );
  });

  it("refuses a result over 100000 keys", () => {
    const keys = Array.from({ length: 50 }, (_, i) => key(i, 1));
    const heavy = doc({ durationFrames: 100, tracks: [track("o", "opacity", keys, "cube")] });
    const targets = Array.from({ length: 2000 }, (_, i) => `t${i}`);
    expect(() => planBulkCopy(heavy, { ...base, targets })).toThrow("100000 keys");
  });

  it("refuses a missing requested channel", () => {
    expect(() => planBulkCopy(take(), { ...base, properties: ["position", "scale"] })).toThrow(
      prefix + "source is missing requested animation channels",
    );
    expect(() => planBulkCopy(take(), { ...base, sourceTarget: "nobody" })).toThrow("missing");
  });

  it("refuses position offsets that overflow", () => {
    const far = doc({ tracks: [track("p", "position", [key(0, [1.7e308, 0, 0])], "cube")] });
    expect(() => planBulkCopy(far, { ...base, positionOffset: [1.7e308, 0, 0] })).toThrow(
      prefix + "position offset overflows finite coordinates",
    );
  });

  it("moves position values only; rotation, easing and scale values are copied unchanged", () => {
    const scaled = take([track("s", "scale", [key(0, [2, 2, 2])], "cube")]);
    const { document } = applyBulkCopy(scaled, { ...base, positionOffset: [1, 0, -1] });
    const copies = document.tracks.filter((item) => item.target === "a");
    expect(copies.map((item) => item.keys.map((k) => k.value))).toEqual([
      [
        [1, 0, -1],
        [2, 2, 2],
      ],
      [
        [0, 0, 0, 1],
        [0, 0.6, 0, 0.8],
      ],
      [[2, 2, 2]],
    ]);
    expect(copies[0].keys[1]).toMatchObject({ interpolation: "bezier", bezier: [0.1, 0, 0.9, 1] });
  });

  it.each([
    { name: "the editor's checked take", checked: true },
    { name: "a take from elsewhere", checked: false },
  ])("gives each copy of $name keys, values and controls of its own, normalised", ({ checked }) => {
    const long = take([track("s", "scale", [key(0, [2, 2, 2])], "cube")]);
    long.tracks[1].keys[0].value = [0, 0, 0, 2];
    const source = checked ? validateMotionDocument(long) : long;
    const { document } = applyBulkCopy(source, { ...base, targets: ["a", "b"] });
    const copies = document.tracks.slice(3);
    expect(copies.map((item) => item.keys[0].value)).toEqual([
      [0, 0, 0],
      [0, 0, 0, 1],
      [2, 2, 2],
      [0, 0, 0],
      [0, 0, 0, 1],
      [2, 2, 2],
    ]);
    const held = new Set<unknown>();
    for (const item of [...source.tracks, ...copies]) {
      for (const k of item.keys) {
        for (const part of [k, k.value, k.bezier]) {
          if (typeof part !== "object") continue;
          expect(held.has(part)).toBe(false);
          held.add(part);
        }
      }
    }
  });

  it("copies only the requested channels, in track order", () => {
    const { document } = applyBulkCopy(take(), { ...base, properties: ["quaternion"] });
    expect(document.tracks.slice(2).map((item) => item.property)).toEqual(["quaternion"]);
  });

  it("applies seeded variation: seed 1 moves cube by −1 frames with a jitter of 3", () => {
    const source = doc({ durationFrames: 150, tracks: [track("o", "opacity", [key(20, 1)], "src")] });
    const plan = planBulkCopy(source, {
      sourceTarget: "src",
      targets: ["cube"],
      collision: "reject",
      random: { seed: "1", frameJitter: 3, positionJitter: [1, 0, 0] },
    });
    expect(plan.offsets[0].frame).toBe(-1);
    expect(plan.offsets[0].position).toEqual([0.8451831582933664 * 2 - 1, 0, 0]);
  });

  it("is deterministic, and another seed changes only the variation", () => {
    const request = {
      ...base,
      targets: ["a", "b", "c"],
      frameOffset: 20,
      staggerFrames: 10,
      positionOffset: [5, 0, 0],
      random: { seed: "1", frameJitter: 4, positionJitter: [0.5, 0.5, 0.5] },
    };
    expect(applyBulkCopy(take(), request)).toEqual(applyBulkCopy(take(), request));
    const one = planBulkCopy(take(), request).offsets;
    const two = planBulkCopy(take(), { ...request, random: { ...request.random, seed: "2" } }).offsets;
    expect(one).not.toEqual(two);
    for (const offsets of [one, two]) {
      offsets.forEach((offset, place) => {
        expect(Math.abs(offset.frame - (20 + 10 * place))).toBeLessThanOrEqual(4);
        offset.position.forEach((value, axis) => {
          expect(Math.abs(value - [5, 0, 0][axis])).toBeLessThanOrEqual(0.5);
        });
      });
    }
  });

  it("leaves the input take untouched", () => {
    const input = take();
    const before = structuredClone(input);
    applyBulkCopy(input, { ...base, positionOffset: [1, 1, 1] });
    expect(input).toEqual(before);
  });
});
