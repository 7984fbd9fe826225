import { describe, expect, it } from "vitest";
import {
  formatPaymentUsd,
  formatRunCost,
  formatSats,
  formatSeconds,
  rowLine,
  toolArgSummary,
} from "../../src/runs/eventText";
import { dedentDiff } from "../../src/runs/diffText";
import { readRunEvent } from "../../src/agent/runReaders";
import type { RunEvent } from "../../src/agent/runs";

/** The row of an event as the agent sends it. */
function rowOf(raw: object) {
  const event = readRunEvent(raw);
  expect(event).not.toBeNull();
  return rowLine(event!);
}

describe("toolArgSummary", () => {
  it.each([
    ["path before command", { file_path: "src/a.js", command: "ls" }, "src/a.js"],
    ["command", { command: "npm test" }, "npm test"],
    ["pattern between slashes", { pattern: "foo.*" }, "/foo.*/"],
    ["non-text members ignored", { file_path: 3, command: null, pattern: ["x"] }, ""],
    ["nothing", {}, ""],
    ["long command cut to 80 and an ellipsis", { command: "x".repeat(200) }, `${"x".repeat(80)}…`],
    ["exactly 80 kept whole", { command: "y".repeat(80) }, "y".repeat(80)],
    ["hidden characters shown", { file_path: "a\u200Bb\u202Ec.js" }, "a\uFFFDb\uFFFDc.js"],
  ])("%s", (_name, args, expected) => {
    expect(toolArgSummary(args as Record<string, unknown>)).toBe(expected);
  });
});

describe("number formats", () => {
  it.each([
    [formatPaymentUsd, 0.005, "0.0050"],
    [formatPaymentUsd, 0.0099, "0.0099"],
    [formatPaymentUsd, 0.01, "0.01"],
    [formatPaymentUsd, 1.5, "1.50"],
    [formatSats, 0.5, "0.50"],
    [formatSats, 12.4, "12"],
    [formatSats, 12.5, "13"],
    [formatSats, 1, "1"],
    [formatSeconds, 1234, "1.2"],
    [formatSeconds, 50, "0.1"],
    [formatRunCost, 0.01234, "0.0123"],
    [formatRunCost, 0, "0.0000"],
  ])("%o(%s) = %s", (format, value, expected) => {
    expect((format as (n: number) => string)(value as number)).toBe(expected);
  });
});

describe("row lines", () => {
  it.each<[object, string]>([
    [{ type: "tool_call", name: "read", args: { file_path: "a.js" } }, "▸ read a.js"],
    [{ type: "tool_result", name: "read", isError: false, summary: "ok" }, "✓ read"],
    [{ type: "tool_result", name: "bash", isError: true, summary: "exit 1" }, "✗ bash: exit 1"],
    [{ type: "fragment_update", filePath: "src/main.js", code: "" }, "✎ src/main.js"],
    [
      {
        type: "memory_recalled",
        afterFailure: true,
        items: [
          { scope: "project", kind: "fact", title: "A" },
          { scope: "user", kind: "tip", title: "B" },
        ],
      },
      "🧠 recalled for the fix: A; B",
    ],
    [
      { type: "memory_saved", scope: "project", items: [{ kind: "fact", title: "A" }] },
      "🧠 remembered (project): [fact] A",
    ],
    [
      { type: "verification", kind: "build", pass: true, attempt: 1, summary: "fine" },
      "✓ build check — fine",
    ],
    [
      { type: "verification", kind: "smoke", pass: false, attempt: 2, summary: "blank" },
      "✗ smoke check (attempt 2) — blank",
    ],
    [
      {
        type: "decision_made",
        toolCallId: "t",
        summary: "low",
        applied: true,
        provider: "p",
        point: "approval_risk",
      },
      "⚡ approval: low",
    ],
    [
      { type: "fast", kind: "compact", ok: true, credits: 2, ms: 1530 },
      "⚡ fast shortened output · 2 Credits · 1.5s",
    ],
    [
      { type: "fast", kind: "reflex", ok: false, credits: 0, ms: 0 },
      "⚡ fast progress check not used: failed",
    ],
    [
      { type: "confidential", ok: true, host: "n.example", model: "m", proofs: [], sats: 0.5, ms: 2000 },
      "🔒 confidential · n.example · m · 0.50 sats · 2.0 s",
    ],
    [
      { type: "confidential", ok: true, host: "n.example", model: "m", proofs: [], sats: null, ms: 2000 },
      "🔒 confidential · n.example · m · 2.0 s",
    ],
    [
      { type: "confidential", ok: false, host: "n.example", model: "m", proofs: [], ms: 0 },
      "🔒 confidential request failed · n.example: ",
    ],
    [{ type: "reverted", files: ["a", "b"] }, "↶ undone: a, b"],
    [{ type: "guardrail", kind: "permission_denied", detail: "rm -rf", action: "x" }, "⊘ denied: rm -rf"],
    [
      { type: "guardrail", kind: "loop", detail: "same edit", action: "stopped" },
      "⚠ loop: same edit → stopped",
    ],
    [{ type: "error", message: "boom" }, "boom"],
    [{ type: "session", engine: "pi", model: "m", tools: ["read", "write"] }, "pi · m · tools: read, write"],
  ])("%j", (event, expected) => {
    expect(rowOf(event)?.text).toBe(expected);
  });

  it("writes purchases with the payer and the judge's answers", () => {
    const line = rowOf({
      type: "payment",
      outcome: "declined",
      usd: 0.005,
      host: "api.example",
      by: "judge",
      reason: "too dear",
      need: "a map tile",
      judge: { provider: "p", source: "high", answers: { worth_it: "no", is_needed: "yes" } },
    });
    expect(line).toMatchObject({
      text: "Purchase declined · $0.0050 · api.example",
      suffix: " · the judge: too dear",
      tone: "amber",
      title: "a map tile\n\nJudged by p (high confidence): worth it no, is needed yes",
    });
    const failed = rowOf({
      type: "payment",
      outcome: "x",
      usd: 1.5,
      host: "h",
      by: "cap",
      reason: "r",
      need: "n",
    });
    expect(failed).toMatchObject({
      text: "Purchase failed · $1.50 · h",
      suffix: " · a limit: r",
      tone: "error",
    });
  });

  it.each(["context", "approval_required", "feedback", "text_delta", "usage", "run_state"])(
    "draws no one-line row for %s",
    (type) => {
      expect(rowLine({ type } as RunEvent)).toBeNull();
    },
  );
});

describe("dedentDiff", () => {
  it("takes away the common indentation of the changed code only", () => {
    const lines = [
      "Edit a.js",
      "@@ -1,2 +1,2 @@",
      "-    const a = 1;",
      "+    const a = 2;",
      "     if (a) {",
      "+",
    ];
    expect(dedentDiff(lines)).toEqual([
      "Edit a.js",
      "@@ -1,2 +1,2 @@",
      "-const a = 1;",
      "+const a = 2;",
      " if (a) {",
      "+",
    ]);
  });

  it("leaves a preview that is not a diff as it is", () => {
    const lines = ["Run command", "    npm install", "-   flag"];
    expect(dedentDiff(lines)).toEqual(lines);
  });
});
