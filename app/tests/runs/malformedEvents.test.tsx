// Events as an agent might really send them: every member of every kind missing, null, a number, an
// object, or a text that names a built-in property. Each must be read and drawn without a failure.
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { readRunEnvelope, readRunEvent } from "../../src/agent/runReaders";
import type { RunEventEnvelope } from "../../src/agent/runs";
import { AgentPanel } from "../../src/runs/AgentPanel";
import { rowLine } from "../../src/runs/eventText";
import { RunEventList, rowFailedText } from "../../src/runs/EventRows";
import { contextDigest, costDigest, fileSnapshotAt, ratingsByTarget } from "../../src/runs/runDigest";
import { fakeRun } from "../support/fakeRun";

vi.mock("../../src/shell/opener", () => ({ openExternal: vi.fn(async () => {}) }));
// The footer links to the settings once the accounts are read.
vi.mock("@tanstack/react-router", () => ({
  Link: ({ children }: { children?: React.ReactNode }) => <a>{children}</a>,
}));

afterEach(cleanup);

/** One well-formed event of each kind, with every member it can have. */
const samples: Record<string, Record<string, unknown>> = {
  run_state: { state: "completed" },
  context: {
    pieces: [{ id: "p", source: "user", label: "Your request", tokens: 3, reason: "r", content: "c" }],
    promptHash: "abcdef0123",
  },
  session: { engine: "pi", model: "m", tools: ["read"] },
  text: { text: "Hello **there**" },
  text_delta: {},
  thinking_delta: { delta: "thinking" },
  tool_call: { name: "read_file", args: { file_path: "a.js" } },
  tool_result: { name: "read_file", isError: true, summary: "failed" },
  approval_required: { toolCallId: "t1", name: "bash", risk: "high", preview: "@@ -1 +1 @@\n-a\n+b" },
  approval_resolved: { toolCallId: "t1" },
  decision_made: {
    toolCallId: "t1",
    summary: "low",
    applied: true,
    provider: "p",
    confidenceSource: "judge",
    point: "approval_risk",
  },
  fast: { kind: "compact", ok: true, credits: 2, ms: 100, note: "n" },
  confidential: {
    ok: true,
    host: "h",
    certificate: "c",
    proofs: ["q"],
    model: "m",
    sats: 2,
    ms: 10,
    note: "n",
  },
  payment: {
    outcome: "paid",
    usd: 1,
    host: "h",
    by: "judge",
    reason: "r",
    need: "n",
    judge: { provider: "p", source: "s", answers: { worth_it: "yes" } },
  },
  reverted: { files: ["a.js"] },
  fragment_update: { filePath: "a.js", code: "x", before: "w", binary: false },
  memory_saved: { scope: "project", items: [{ kind: "fact", title: "t" }] },
  memory_recalled: { items: [{ scope: "project", kind: "fact", title: "t" }], afterFailure: true },
  usage: { usage: { costUsd: 0.1, input: 10, cacheRead: 5, cacheWrite: 1 } },
  guardrail: { kind: "loop", detail: "d", action: "a" },
  verification: {
    kind: "smoke",
    pass: false,
    attempt: 2,
    summary: "s",
    screenshot: false,
    baseline: false,
  },
  error: { message: "boom" },
  completion: { status: "success", summary: "done" },
  feedback: { targetSeq: 0, rating: "up" },
};

const badValues: [string, unknown][] = [
  ["missing", undefined],
  ["null", null],
  ["a number", 7],
  ["an object", { text: "nested" }],
  ["__proto__", "__proto__"],
  ["toString", "toString"],
];

/** Every member of the sample replaced by every bad value, and a few bad values inside lists. */
function variants(kind: string): Record<string, unknown>[] {
  const sample = samples[kind];
  const events: Record<string, unknown>[] = [{ type: kind, ...sample }];
  for (const member of Object.keys(sample))
    for (const [, value] of badValues) {
      const event: Record<string, unknown> = { type: kind, ...sample };
      if (value === undefined) delete event[member];
      else event[member] = value;
      events.push(event);
    }
  for (const [, value] of badValues)
    for (const list of ["items", "pieces", "tools", "proofs", "files"])
      if (list in sample)
        events.push({ ...sample, type: kind, [list]: [value, { id: value, title: value }] });
  return events;
}

function envelopes(kind: string): RunEventEnvelope[] {
  return variants(kind).map((event, seq) => {
    const envelope = readRunEnvelope({ runId: "r1", seq, ts: seq, event });
    expect(envelope).not.toBeNull();
    return envelope!;
  });
}

function withQueries(children: React.ReactNode) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false, enabled: false } } });
  return <QueryClientProvider client={client}>{children}</QueryClientProvider>;
}

describe("malformed events", () => {
  it.each(Object.keys(samples))("%s: read, digested and drawn in the panel without a failure", (kind) => {
    const events = envelopes(kind);
    for (const point of [-1, 0, events.length]) fileSnapshotAt(events, point);
    contextDigest(events);
    costDigest(events);
    ratingsByTarget(events);
    const { container } = render(
      withQueries(
        <AgentPanel
          run={fakeRun({ runId: "r1", state: "completed", events })}
          projectId="p1"
          inCloud={false}
          installing={false}
          onSnapshot={vi.fn()}
          selection={null}
          onClearSelection={vi.fn()}
          onReverted={vi.fn()}
        />,
      ),
    );
    expect(screen.queryByText(rowFailedText)).toBeNull();
    // No function's source, no object turned into text.
    expect(container.textContent).not.toMatch(/native code|function |\[object Object\]|undefined|NaN/);
  });

  it("looks labels up by the agent's text among the labels only", () => {
    const line = rowLine(
      readRunEvent({ type: "payment", outcome: "toString", usd: 1, host: "h", by: "constructor" })!,
    );
    expect(line).toMatchObject({
      text: "Purchase failed · $1.00 · h",
      suffix: " · a limit: ",
      tone: "error",
    });
    const judged = rowLine(
      readRunEvent({
        type: "payment",
        outcome: "paid",
        need: "n",
        judge: { provider: "p", source: "s", answers: JSON.parse('{"__proto__": "x", "a_b": "y", "c": 3}') },
      })!,
    );
    expect(judged?.title).toBe("n\n\nJudged by p (s confidence):  _proto__ x, a b y");
  });

  it("keeps paths named like built-in properties apart in the replay snapshot", () => {
    const events = ["__proto__", "toString", "constructor", "valueOf"].map((filePath, seq) =>
      readRunEnvelope({
        runId: "r1",
        seq,
        ts: 0,
        event: { type: "fragment_update", filePath, code: filePath, before: "" },
      })!,
    );
    const at = fileSnapshotAt(events, 1);
    expect(Object.entries(at)).toEqual([
      ["__proto__", "__proto__"],
      ["toString", "toString"],
      ["constructor", ""],
      ["valueOf", ""],
    ]);
    expect(Object.entries(fileSnapshotAt(events, -1)).map(([path]) => path)).toEqual([
      "__proto__",
      "toString",
      "constructor",
      "valueOf",
    ]);
  });

  it("draws one line for a row that still fails and keeps the rest of the run", async () => {
    // Made by hand, past the reader: a list that is not one.
    const broken = {
      runId: "r1",
      seq: 1,
      ts: 1,
      event: { type: "session", tools: {} },
    } as unknown as RunEventEnvelope;
    const fine = readRunEnvelope({
      runId: "r1",
      seq: 2,
      ts: 2,
      event: { type: "error", message: "after it" },
    })!;
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(
      withQueries(
        <RunEventList
          events={[broken, fine]}
          live={false}
          ratings={new Map()}
          onRecorded={vi.fn()}
          keyPrefix="r1:"
        />,
      ),
    );
    expect(screen.getByText(rowFailedText)).toBeTruthy();
    expect(screen.getByText("after it")).toBeTruthy();
    vi.mocked(console.error).mockRestore();
  });

  it("shows an answer nested thousands of levels deep as plain text", async () => {
    const deep = `${"> ".repeat(5000)}deep`;
    const events = [readRunEnvelope({ runId: "r1", seq: 0, ts: 0, event: { type: "text", text: deep } })!];
    const { container } = render(
      withQueries(
        <RunEventList
          events={events}
          live={false}
          ratings={new Map()}
          onRecorded={vi.fn()}
          keyPrefix="r1:"
        />,
      ),
    );
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 200));
    });
    await screen.findByText(deep, {}, { timeout: 10_000 });
    expect(container.querySelector("blockquote")).toBeNull();
    expect(screen.queryByText(rowFailedText)).toBeNull();
  });
});
