import { describe, expect, it } from "vitest";
import { bakePerformance } from "../../../src/motion/speech/bake";
import { parseMouthCues } from "../../../src/motion/speech/mouthCues";
import { validateCharacterPerformance } from "../../../src/motion/speech/performance";
import { isNormalisedDocument, validateMotionDocument } from "../../../src/motion/validate";
import { doc, key, track } from "../fixtures";
import hello from "./fixtures/hello.json";
import helloBare from "./fixtures/hello-bare.json";

const prefix = "Invalid character performance: ";
const cueRule = "mouth cues need ordered, non-overlapping times in seconds and A–H or X shapes";

describe("parseMouthCues", () => {
  it("reads the record form and the bare list alike, keeping only the three members", () => {
    const cues = parseMouthCues(hello);
    expect(cues).toEqual(parseMouthCues(helloBare));
    expect(cues[0]).toEqual({ start: 0, end: 0.2, value: "A" });
    expect(parseMouthCues([{ start: 0, end: 1, value: "X", note: "n" }])[0]).toEqual({
      start: 0,
      end: 1,
      value: "X",
    });
  });

  it.each([
    ["an empty list", [], "provide 1 to 10000 timed mouth cues"],
    ["a record without cues", { cues: [] }, "provide 1 to 10000 timed mouth cues"],
    [
      "10001 cues",
      Array.from({ length: 10001 }, (_, i) => ({ start: i, end: i + 0.5, value: "A" })),
      "provide 1 to 10000 timed mouth cues",
    ],
    [
      "overlapping cues",
      [
        { start: 0, end: 0.5, value: "A" },
        { start: 0.4, end: 0.6, value: "B" },
      ],
      cueRule,
    ],
    ["the letter I", [{ start: 0, end: 0.5, value: "I" }], cueRule],
    ["an end after 3600 s", [{ start: 3599, end: 3600.5, value: "A" }], cueRule],
    ["an empty cue", [{ start: 1, end: 1, value: "A" }], cueRule],
    ["a negative start", [{ start: -0.1, end: 1, value: "A" }], cueRule],
    ["a text time", [{ start: "0", end: 1, value: "A" }], cueRule],
  ])("refuses %s", (_, value, rule) => {
    expect(() => parseMouthCues(value)).toThrow(prefix + rule);
  });
});

const cues = [
  { start: 0, end: 0.2, value: "A" },
  { start: 0.2, end: 0.5, value: "B" },
];
const mapping = { A: { viseme_A: 1 }, B: { viseme_B: 0.8 } };
const request = { target: "face", startFrame: 0, endFrame: 16, collision: "reject", cues, mapping };

describe("validateCharacterPerformance", () => {
  it.each([
    ["not a record", null, "choose an authored target and a range of at most 14400 frames"],
    [
      "a bad target",
      { ...request, target: "" },
      "choose an authored target and a range of at most 14400 frames",
    ],
    [
      "an empty range",
      { ...request, endFrame: 0 },
      "choose an authored target and a range of at most 14400 frames",
    ],
    [
      "14401 frames",
      { ...request, endFrame: 14401 },
      "choose an authored target and a range of at most 14400 frames",
    ],
    [
      "another collision",
      { ...request, collision: "merge" },
      "choose reject or replace for existing channels",
    ],
    ["an unknown shape", { ...request, mapping: { Q: {} } }, "mapping must use A–H and X shapes"],
    ["a list mapping", { ...request, mapping: [] }, "mapping must use A–H and X shapes"],
    [
      "65 weights in one shape",
      {
        ...request,
        mapping: { ...mapping, C: Object.fromEntries(Array.from({ length: 65 }, (_, i) => [`m${i}`, 1])) },
      },
      "each mouth shape supports at most 64 named weights",
    ],
    [
      "a weight above 1",
      { ...request, mapping: { ...mapping, A: { viseme_A: 1.5 } } },
      "mouth weights need exact morph names and values from 0 to 1",
    ],
    [
      "an empty morph name",
      { ...request, mapping: { ...mapping, A: { "": 1 } } },
      "mouth weights need exact morph names and values from 0 to 1",
    ],
    [
      "65 names over all shapes",
      {
        ...request,
        mapping: {
          A: Object.fromEntries(Array.from({ length: 40 }, (_, i) => [`a${i}`, 1])),
          B: Object.fromEntries(Array.from({ length: 25 }, (_, i) => [`b${i}`, 1])),
        },
      },
      "map 1 to 64 mouth controls for timed speech",
    ],
    [
      "cues without a mapping",
      { ...request, mapping: undefined },
      "map 1 to 64 mouth controls for timed speech",
    ],
    ["a mapping without cues", { ...request, cues: [] }, "mapped mouth controls require timed speech cues"],
    [
      "an unmapped spoken shape",
      { ...request, mapping: { A: { viseme_A: 1 } } },
      "map mouth shape B before baking",
    ],
    ["13 transition frames", { ...request, transitionFrames: 13 }, "transitionFrames must be from 0 to 12"],
  ])("refuses %s", (_, value, rule) => {
    expect(() => validateCharacterPerformance(value)).toThrow(prefix + rule);
  });

  it("accepts the record form of cues and an unmapped rest shape", () => {
    const valid = validateCharacterPerformance({
      ...request,
      cues: { mouthCues: [...cues, { start: 0.5, end: 0.6, value: "X" }] },
    });
    expect(valid.cues).toHaveLength(3);
    expect([...(valid.mapping?.keys() ?? [])]).toEqual(["A", "B"]);
  });

  it("keeps a morph named __proto__ as just another name", () => {
    const valid = validateCharacterPerformance({
      ...request,
      mapping: JSON.parse('{"A":{"__proto__":1},"B":{"b":1}}'),
    });
    expect(valid.mapping?.get("A")?.get("__proto__")).toBe(1);
  });
});

const take = (extra: ReturnType<typeof track>[] = [], durationFrames = 16) =>
  doc({ durationFrames, tracks: [track("track-1", "position", [key(0, [0, 0, 0])], "face"), ...extra] });

const weights = (keys: { frame: number; value: unknown }[]) => keys.map((k) => [k.frame, k.value]);

describe("bakePerformance", () => {
  it("holds A, blends halfway at frame 5 and holds B from frame 6 at 30 fps", () => {
    const { document, summary } = bakePerformance(take(), request);
    const [a, b] = document.tracks.slice(1);
    expect([a.property, b.property]).toEqual(["morph:viseme_A", "morph:viseme_B"]);
    expect(weights(a.keys).slice(0, 2)).toEqual([
      [0, 1],
      [4, 1],
    ]);
    expect(a.keys[2].frame).toBe(5);
    expect(a.keys[2].value).toBeCloseTo(0.5, 9);
    expect(b.keys[2].value).toBeCloseTo(0.4, 9);
    expect(weights(a.keys)[3]).toEqual([6, 0]);
    expect(b.keys.find((k) => k.frame === 6)?.value).toBe(0.8);
    expect(summary).toEqual({
      cues: 2,
      channels: 2,
      keys: a.keys.length + b.keys.length,
      replacedChannels: 0,
    });
  });

  it.each([
    { name: "the editor's checked take", checked: true },
    { name: "a take from elsewhere", checked: false },
  ])("bakes onto $name and gives the editor a take it need not check again", ({ checked }) => {
    const source = checked ? validateMotionDocument(take()) : take();
    const before = structuredClone(source);
    const { document } = bakePerformance(source, request);
    expect(isNormalisedDocument(document)).toBe(true);
    expect(document.tracks[0]).toEqual(source.tracks[0]);
    expect(document.tracks[0] === source.tracks[0]).toBe(checked);
    expect(document.tracks).toHaveLength(3);
    expect(source).toEqual(before);
  });

  it("keeps only the first and last key of a held run and gives zero weights in a gap", () => {
    const spaced = [
      { start: 0, end: 2, value: "A" },
      { start: 3, end: 3.2, value: "A" },
    ];
    const { document } = bakePerformance(take([], 200), {
      ...request,
      endFrame: 100,
      cues: spaced,
      mapping: { A: { viseme_A: 1 } },
      transitionFrames: 0,
    });
    expect(weights(document.tracks[1].keys)).toEqual([
      [0, 1],
      [59, 1],
      [60, 0],
      [89, 0],
      [90, 1],
      [95, 1],
      [96, 0],
      [99, 0],
      [100, 0],
    ]);
  });

  it("closes a speech starting at frame 10 of a 300-frame take with zero keys at 9 and at its end", () => {
    const { document } = bakePerformance(take([], 300), { ...request, startFrame: 10, endFrame: 26 });
    for (const baked of document.tracks.slice(1)) {
      expect(baked.keys[0]).toEqual({ frame: 9, value: 0, interpolation: "linear" });
      expect(baked.keys[baked.keys.length - 1]).toEqual({ frame: 26, value: 0, interpolation: "linear" });
    }
  });

  it("adds no key before a speech at frame 0 nor after one ending with the take", () => {
    const { document } = bakePerformance(take(), request);
    expect(document.tracks[1].keys[0].frame).toBe(0);
    expect(document.tracks[1].keys.at(-1)?.frame).toBe(15);
  });

  it("with reject, names how many mapped channels exist already", () => {
    const existing = [
      track("mine-a", "morph:viseme_A", [key(3, 0.3)], "face"),
      track("mine-b", "morph:viseme_B", [key(3, 0.3)], "face"),
      track("other", "morph:viseme_A", [key(3, 0.3)], "someone-else"),
    ];
    expect(() => bakePerformance(take(existing), request)).toThrow(
      prefix + "2 existing channels would be changed; keep manual work or choose replace explicitly",
    );
  });

  it("with replace, keeps the replaced ids and moves them to the end", () => {
    const existing = [
      track("mine-b", "morph:viseme_B", [key(3, 0.3)], "face"),
      track("after", "opacity", [key(0, 1)], "face"),
    ];
    const { document, summary } = bakePerformance(take(existing), { ...request, collision: "replace" });
    expect(document.tracks.map((item) => item.id)).toEqual(["track-1", "after", "performance-1", "mine-b"]);
    expect(summary.replacedChannels).toBe(1);
  });

  it("names new tracks performance-<n>, skipping ids in use", () => {
    const used = [track("performance-1", "opacity", [key(0, 1)], "x")];
    const { document } = bakePerformance(take(used), request);
    expect(document.tracks.slice(2).map((item) => item.id)).toEqual(["performance-2", "performance-3"]);
  });

  it.each([
    ["a range beyond the take", { endFrame: 17 }, "performance extends beyond the take"],
    ["cues beyond the range", { endFrame: 14 }, "mouth cues extend beyond the selected range"],
    [
      "no mapped speech",
      { cues: undefined, mapping: undefined },
      "provide mapped speech, a blink schedule or gaze keys",
    ],
  ])("refuses %s", (_, change, rule) => {
    expect(() => bakePerformance(take(), { ...request, ...change })).toThrow(prefix + rule);
  });

  it("refuses more than 100000 baked keys", () => {
    const flicker = Array.from({ length: 7200 }, (_, i) => ({
      start: i / 30,
      end: (i + 1) / 30,
      value: i % 2 ? "A" : "B",
    }));
    const many = { A: Object.fromEntries(Array.from({ length: 20 }, (_, i) => [`m${i}`, 1])), B: { b: 1 } };
    expect(() =>
      bakePerformance(take([], 14400), { ...request, endFrame: 14400, cues: flicker, mapping: many }),
    ).toThrow(prefix + "baked performance exceeds 100000 keys; shorten the range or reduce mapped controls");
  });
});
