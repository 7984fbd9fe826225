import { describe, expect, it, vi } from "vitest";
import type { RunEvent, RunEventEnvelope } from "../../src/agent/runs";
import { EventFold } from "../../src/runs/eventFold";
import {
  addContext,
  addCost,
  addFileChanges,
  addRatings,
  contextDigest,
  contextOf,
  costDigest,
  costOf,
  noContext,
  noCost,
  noFileChanges,
  noRatings,
  ratingsByTarget,
} from "../../src/runs/runDigest";

const env = (seq: number, event: RunEvent): RunEventEnvelope => ({ runId: "r", seq, ts: seq, event });

const run = [
  env(0, { type: "session", engine: "pi", model: "claude-subscription/opus", tools: [] }),
  env(1, {
    type: "context",
    promptHash: "h1",
    pieces: [{ id: "m", source: "memory", label: "v1", reason: "" }],
  }),
  env(2, { type: "usage", usage: { costUsd: 0.01, input: 100, cacheRead: 300, cacheWrite: 0 } }),
  env(3, { type: "text", text: "Done" }),
  env(4, { type: "feedback", targetSeq: 3, rating: "up" }),
  env(5, { type: "fragment_update", filePath: "a.js", code: "a" }),
  env(6, { type: "context", pieces: [{ id: "m", source: "memory", label: "v2", reason: "" }] }),
  env(7, { type: "usage", usage: { costUsd: 0.02, input: 100, cacheRead: 0, cacheWrite: 0 } }),
  env(8, { type: "feedback", targetSeq: 3, rating: "down" }),
  env(9, { type: "fragment_update", filePath: "b.png", code: "", binary: true }),
];

describe("EventFold", () => {
  it("adds in only the events appended since the last look, and folds afresh when they do not extend", () => {
    const add = vi.fn((count: number, added: readonly RunEventEnvelope[]) => count + added.length);
    const fold = new EventFold(0, add);
    expect(fold.of(run.slice(0, 4))).toBe(4);
    expect(fold.of(run.slice(0, 6))).toBe(6);
    expect(fold.of(run.slice(0, 6))).toBe(6);
    expect(add.mock.calls.map(([, added]) => added.map((e) => e.seq))).toEqual([
      [0, 1, 2, 3],
      [4, 5],
    ]);
    add.mockClear();
    const late = [...run.slice(0, 2), env(1.5, { type: "text", text: "late" }), ...run.slice(2, 6)];
    expect(fold.of(late)).toBe(7);
    expect(add.mock.calls.map(([from]) => from)).toEqual([0]);
    expect(fold.of(run.slice(0, 3))).toBe(3);
  });

  const summaries = {
    ratings: {
      fold: () => new EventFold(noRatings, addRatings),
      whole: ratingsByTarget,
      shown: (s: never) => s,
    },
    context: { fold: () => new EventFold(noContext, addContext), whole: contextDigest, shown: contextOf },
    cost: { fold: () => new EventFold(noCost, addCost), whole: costDigest, shown: costOf },
    "file changes": {
      fold: () => new EventFold(noFileChanges, addFileChanges),
      whole: null,
      shown: (s: never) => s,
    },
  };

  it.each([
    ["ratings", ["feedback"]],
    ["context", ["context"]],
    ["cost", ["usage", "session"]],
    ["file changes", ["fragment_update"]],
  ] as const)(
    "keeps %s as they were for events that do not touch them, and equal to reading the whole list",
    (name, touching) => {
      const { fold: make, whole, shown } = summaries[name];
      const fold = make() as unknown as EventFold<never>;
      let previous = fold.of([]);
      for (let count = 1; count <= run.length; count++) {
        const summary = fold.of(run.slice(0, count));
        if (whole) expect(shown(summary)).toEqual(whole(run.slice(0, count)));
        if (!(touching as readonly string[]).includes(run[count - 1].event.type))
          expect(summary).toBe(previous);
        else expect(summary).not.toBe(previous);
        previous = summary;
      }
    },
  );

  it("tells text changes from binary ones", () => {
    const fold = new EventFold(noFileChanges, addFileChanges);
    expect(fold.of(run.slice(0, 5))).toEqual({ text: false, binary: false });
    expect(fold.of(run.slice(0, 6))).toEqual({ text: true, binary: false });
    expect(fold.of(run)).toEqual({ text: true, binary: true });
  });
});
