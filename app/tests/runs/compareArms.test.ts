import { describe, expect, it } from "vitest";
import type { Arm } from "../../src/agent/arms";
import { armChoices, armDone, armFrame, armLine, armsPollMs, launchNote } from "../../src/runs/compareArms";

const arm = (overrides: Partial<Arm> = {}): Arm => ({
  id: "a1",
  label: "current engine",
  costUsd: 0,
  checks: null,
  changes: [],
  ...overrides,
});

describe("arm choices", () => {
  it("offers the current engine first, then every engine that is not failing, in the list's order", () => {
    const choices = armChoices([
      { id: "pi", label: "Pi", status: "ok" },
      { id: "broken", label: "Broken", status: "fail" },
      { id: "claude", label: "Claude" },
    ]);
    expect(choices.map(({ key, label }) => [key, label])).toEqual([
      ["control|", "current engine"],
      ["|pi", "engine: pi"],
      ["|claude", "engine: claude"],
    ]);
    expect(choices[0].engine).toBeUndefined();
  });
});

describe("the launch note", () => {
  it.each([
    [[{ label: "current engine", runId: "r1" }], "launched 1 arm(s)"],
    [
      [
        { label: "current engine", runId: "r1" },
        { label: "engine: codex", error: "signed out" },
      ],
      "launched 1 arm(s) — engine: codex: signed out",
    ],
    [
      [
        { label: "a", error: "no" },
        { label: "b", error: "never" },
      ],
      "launched 0 arm(s) — a: no; b: never",
    ],
  ])("%j reads %s", (arms, note) => {
    expect(launchNote({ arms })).toBe(note);
  });
});

describe("an arm's line and frame", () => {
  it.each([
    [arm(), "no run · $0.000 · checks — · 0 files changed", "neutral"],
    [
      arm({ state: "completed", costUsd: 0.01234, checks: true, changes: [{ kind: "added", path: "a" }] }),
      "completed · $0.012 · checks ✓ · 1 file changed",
      "passed",
    ],
    [
      arm({
        state: "completed",
        checks: false,
        changes: [
          { kind: "x", path: "a" },
          { kind: "x", path: "b" },
        ],
      }),
      "completed · $0.000 · checks ✗ · 2 files changed",
      "failed",
    ],
    [arm({ state: "failed" }), "failed · $0.000 · checks — · 0 files changed", "failed"],
    [arm({ state: "working", costUsd: 1.5 }), "working · $1.500 · checks — · 0 files changed", "neutral"],
  ])("%j", (record, line, frame) => {
    expect(armLine(record)).toBe(line);
    expect(armFrame(record)).toBe(frame);
  });

  it.each([
    [undefined, false],
    ["working", false],
    ["completed", true],
    ["failed", true],
    ["cancelled", true],
  ])("an arm in state %s is done: %s", (state, done) => {
    expect(armDone(arm({ state }))).toBe(done);
  });

  it("polls every 2 s while an arm's run works and every 8 s otherwise", () => {
    expect(armsPollMs(undefined)).toBe(8000);
    expect(armsPollMs([arm(), arm({ state: "completed" })])).toBe(8000);
    expect(armsPollMs([arm({ state: "completed" }), arm({ state: "working" })])).toBe(2000);
  });
});
