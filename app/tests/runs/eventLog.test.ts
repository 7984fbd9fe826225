import { describe, expect, it } from "vitest";
import { acceptEnvelope, insertInOrder, isStaleFragment, seenRecord } from "../../src/runs/eventLog";
import type { RunEvent, RunEventEnvelope } from "../../src/agent/runs";

const env = (seq: number, event: RunEvent = { type: "text_delta" }, runId = "r1"): RunEventEnvelope => ({
  runId,
  seq,
  ts: seq,
  event,
});

/** Feeds the envelopes through acceptance and insertion; returns the recorded seqs in list order. */
function recordAll(initial: RunEventEnvelope[], incoming: RunEventEnvelope[]): number[] {
  const seen = seenRecord("r1", initial);
  const events = [...initial];
  for (const envelope of incoming) if (acceptEnvelope(seen, envelope)) insertInOrder(events, envelope);
  return events.map((e) => e.seq);
}

describe("recording events once in seq order", () => {
  it.each([
    ["appends newer events", [], [0, 1, 2], [0, 1, 2]],
    ["drops a repeated seq", [], [0, 1, 1, 0, 2], [0, 1, 2]],
    ["drops seqs that came with the opened record", [0, 1, 2], [1, 2, 3], [0, 1, 2, 3]],
    ["inserts a late event before the first greater seq", [], [0, 2, 3, 1], [0, 1, 2, 3]],
    ["inserts a late event at the front", [], [5, 6, 2], [2, 5, 6]],
    ["handles gaps and several late events", [], [10, 4, 7, 1, 7, 12], [1, 4, 7, 10, 12]],
  ])("%s", (_name, initialSeqs, incoming, expected) => {
    const initial = (initialSeqs as number[]).map((seq) => env(seq));
    expect(
      recordAll(
        initial,
        (incoming as number[]).map((seq) => env(seq)),
      ),
    ).toEqual(expected);
  });

  it("drops events of another run", () => {
    const seen = seenRecord("r1");
    expect(acceptEnvelope(seen, env(0, undefined, "r2"))).toBe(false);
    expect(acceptEnvelope(seen, env(0))).toBe(true);
  });

  it("accepts nothing while no run is followed", () => {
    expect(acceptEnvelope(seenRecord(null), env(0, undefined, ""))).toBe(false);
  });
});

describe("late file changes", () => {
  const fragment = (seq: number, filePath: string) =>
    env(seq, { type: "fragment_update", filePath, code: `v${seq}` });

  it("knows a change older than one already applied to the same file", () => {
    const events = [fragment(3, "a.js"), fragment(5, "b.js")];
    expect(isStaleFragment(events, fragment(2, "a.js"))).toBe(true);
    expect(isStaleFragment(events, fragment(4, "a.js"))).toBe(false);
    expect(isStaleFragment(events, fragment(4, "c.js"))).toBe(false);
    expect(isStaleFragment(events, env(1, { type: "text", text: "x" }))).toBe(false);
  });
});
