import { describe, expect, it } from "vitest";
import type { RunEvent, RunEventEnvelope } from "../../src/agent/runs";
import {
  contextDigest,
  costDigest,
  EventGrouping,
  fileSnapshotAt,
  groupEvents,
  ratingsByTarget,
  wordCount,
} from "../../src/runs/runDigest";
import { chooseEarlier } from "../../src/runs/useAgentRun";

const env = (seq: number, event: RunEvent): RunEventEnvelope => ({ runId: "r", seq, ts: seq, event });
const change = (seq: number, filePath: string, code: string, before?: string | null, binary?: boolean) =>
  env(seq, {
    type: "fragment_update",
    filePath,
    code,
    ...(before !== undefined ? { before } : {}),
    ...(binary ? { binary } : {}),
  });

describe("fileSnapshotAt", () => {
  const events = [
    change(1, "a.js", "a1", "a0"),
    change(2, "new.js", "n1"),
    change(3, "a.js", "a2", "a1"),
    change(4, "b.js", "b1", null),
    change(5, "c.js", "c1"),
    change(6, "img.png", "", null, true),
  ];

  it.each([
    ["before any change: earlier texts, new files left out", 0, { "a.js": "a0", "b.js": "" }],
    ["in the middle: newest text up to the point", 2, { "a.js": "a1", "new.js": "n1", "b.js": "" }],
    ["at the end: every text file", 6, { "a.js": "a2", "new.js": "n1", "b.js": "b1", "c.js": "c1" }],
  ])("%s", (_name, point, expected) => {
    expect(fileSnapshotAt(events, point)).toEqual(expected);
  });
});

describe("groupEvents", () => {
  it("keeps reasoning interrupted only by hidden events as one block and splits it at a shown event", () => {
    const items = groupEvents([
      env(0, { type: "thinking_delta", delta: "First " }),
      env(1, { type: "text_delta" }),
      env(2, { type: "usage", usage: { costUsd: 0, input: 0, cacheRead: 0, cacheWrite: 0 } }),
      env(3, { type: "run_state", state: "working" }),
      env(4, { type: "thinking_delta", delta: "thought" }),
      env(5, { type: "tool_call", name: "read", args: {} }),
      env(6, { type: "thinking_delta", delta: "Second" }),
    ]);
    expect(items).toEqual([
      { kind: "thinking", seq: 0, text: "First thought" },
      { kind: "event", envelope: expect.objectContaining({ seq: 5 }) },
      { kind: "thinking", seq: 6, text: "Second" },
    ]);
    expect(wordCount("  First   thought \n")).toBe(2);
  });
});

describe("EventGrouping", () => {
  const thinking = (seq: number, delta: string) => env(seq, { type: "thinking_delta", delta });
  const call = (seq: number) => env(seq, { type: "tool_call", name: "read", args: {} });
  const hidden = (seq: number) => env(seq, { type: "tool_call", name: "hidden", args: {} });
  const shown = (envelope: RunEventEnvelope) =>
    envelope.event.type !== "tool_call" || envelope.event.name !== "hidden";
  const run = [
    thinking(0, "First "),
    env(1, { type: "text_delta" }),
    thinking(2, "thought"),
    call(3),
    thinking(4, "Second"),
    hidden(5),
    thinking(6, "Third"),
    call(7),
  ];
  /** What grouping the whole list at once gives. */
  const whole = (events: RunEventEnvelope[]) =>
    groupEvents(events).filter((item) => item.kind === "thinking" || shown(item.envelope));

  it("groups appended events only, keeping the earlier items, and matches grouping the whole list", () => {
    const grouping = new EventGrouping(shown);
    for (let count = 1; count <= run.length; count++) {
      const before = grouping.itemsOf(run.slice(0, count - 1));
      const after = grouping.itemsOf(run.slice(0, count));
      expect(after).toEqual(whole(run.slice(0, count)));
      // Every item but a reasoning block that the new event extended is the very same object.
      const extended = run[count - 1].event.type === "thinking_delta" && after.length === before.length;
      const kept = extended ? before.length - 1 : before.length;
      for (let index = 0; index < kept; index++) expect(after[index]).toBe(before[index]);
    }
    // The same events again give the same list.
    expect(grouping.itemsOf([...run])).toBe(grouping.itemsOf(run));
  });

  it("keeps an item made earlier as it was when a reasoning block grows", () => {
    const grouping = new EventGrouping();
    const first = grouping.itemsOf(run.slice(0, 1));
    grouping.itemsOf(run.slice(0, 3));
    expect(first).toEqual([{ kind: "thinking", seq: 0, text: "First " }]);
  });

  it.each([
    ["an event put before the last one", [...run.slice(0, 3), thinking(1.5, " late "), ...run.slice(3)]],
    ["another list", [call(10), thinking(11, "Other")]],
    ["a shorter list (scrubbed back)", run.slice(0, 3)],
  ])("groups afresh after %s", (_name, next) => {
    const grouping = new EventGrouping(shown);
    grouping.itemsOf(run);
    expect(grouping.itemsOf(next)).toEqual(whole(next));
  });
});

describe("panel digests", () => {
  it("merges context pieces by id in place and lists only user and other sources", () => {
    const digest = contextDigest([
      env(0, {
        type: "context",
        promptHash: "abcdef123",
        pieces: [
          { id: "sys", source: "engine", label: "System", reason: "" },
          { id: "mem", source: "memory", label: "Memory v1", tokens: 10, reason: "" },
          { id: "req", source: "user", label: "Request", tokens: 5, reason: "" },
        ],
      }),
      env(1, {
        type: "context",
        pieces: [{ id: "mem", source: "memory", label: "Memory v2", tokens: 12, reason: "" }],
      }),
    ]);
    expect(digest.pieces.map((p) => p.label)).toEqual(["Memory v2", "Request"]);
    expect(digest.promptHash).toBe("abcdef123");
  });

  it("sums cost and the cache share and notices a subscription session", () => {
    const usage = (costUsd: number, input: number, cacheRead: number, cacheWrite: number) =>
      env(0, { type: "usage", usage: { costUsd, input, cacheRead, cacheWrite } });
    expect(costDigest([usage(0.01, 100, 300, 0), usage(0.02, 100, 0, 0)])).toEqual({
      cost: 0.03,
      cacheShare: 60,
      subscription: false,
    });
    expect(
      costDigest([env(0, { type: "session", engine: "pi", model: "claude-subscription/opus", tools: [] })]),
    ).toEqual({
      cost: 0,
      cacheShare: null,
      subscription: true,
    });
  });

  it("keeps the newest rating for each answer", () => {
    const ratings = ratingsByTarget([
      env(4, { type: "feedback", targetSeq: 2, rating: "up" }),
      env(5, { type: "feedback", targetSeq: 2, rating: "none" }),
      env(6, { type: "feedback", targetSeq: 3, rating: "down" }),
    ]);
    expect(ratings.get(2)?.event.rating).toBe("none");
    expect(ratings.get(3)?.event.rating).toBe("down");
  });
});

describe("earlier runs", () => {
  const runs = Array.from({ length: 20 }, (_, i) => ({
    id: `r${20 - i}`,
    prompt: "",
    createdAt: 20 - i,
    state: "completed",
  }));

  it("shows 8 finished runs above the open one, oldest first, and counts the rest", () => {
    const { chosen, olderHidden } = chooseEarlier(runs, "r20");
    expect(chosen.map((r) => r.id)).toEqual(["r12", "r13", "r14", "r15", "r16", "r17", "r18", "r19"]);
    expect(olderHidden).toBe(11);
  });

  it("leaves running runs and newer runs out and shows nothing without an open run", () => {
    const list = [
      { id: "b", prompt: "", createdAt: 3, state: "completed" },
      { id: "open", prompt: "", createdAt: 2, state: "completed" },
      { id: "a", prompt: "", createdAt: 1, state: "working" },
    ];
    expect(chooseEarlier(list, "open")).toEqual({ chosen: [], olderHidden: 1 });
    expect(chooseEarlier(list, null)).toEqual({ chosen: [], olderHidden: 0 });
  });

  it("keeps the finished runs above a start that made no run", () => {
    const list = [
      { id: "b", prompt: "", createdAt: 3, state: "completed" },
      { id: "a", prompt: "", createdAt: 2, state: "failed" },
      { id: "w", prompt: "", createdAt: 1, state: "working" },
    ];
    expect(chooseEarlier(list, null, true)).toEqual({ chosen: [list[1], list[0]], olderHidden: 1 });
    expect(
      chooseEarlier(runs, null, true)
        .chosen.map((r) => r.id)
        .at(-1),
    ).toBe("r20");
  });
});
