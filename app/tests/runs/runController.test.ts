import { describe, expect, it, vi } from "vitest";
import { AgentApiError } from "../../src/agent/errors";
import type { Run, RunEvent, RunEventEnvelope, RunSummary } from "../../src/agent/runs";
import {
  RunController,
  resumeFailedMessage,
  streamLostMessage,
  type RunControllerDeps,
  type RunEventStream,
} from "../../src/runs/runController";
import type { PreparedRun } from "../../src/runs/runOptions";

class FakeStream implements RunEventStream {
  readyState = 1;
  closed = false;
  onerror: ((event: Event) => void) | null = null;
  private listeners = new Map<string, (message: MessageEvent) => void>();
  constructor(readonly url: string) {}
  addEventListener(type: string, listener: (message: MessageEvent) => void) {
    this.listeners.set(type, listener);
  }
  close() {
    this.closed = true;
    this.readyState = 2;
  }
  emit(envelope: RunEventEnvelope) {
    this.listeners.get(envelope.event.type)?.({ data: JSON.stringify(envelope) } as MessageEvent);
  }
  /** A `data:` text under an event name, as the agent may send it. */
  emitRaw(kind: string, data: string) {
    this.listeners.get(kind)?.({ data } as MessageEvent);
  }
  get kinds() {
    return [...this.listeners.keys()];
  }
}

const env = (runId: string, seq: number, event: RunEvent): RunEventEnvelope => ({
  runId,
  seq,
  ts: seq,
  event,
});
const state = (runId: string, seq: number, s: string) => env(runId, seq, { type: "run_state", state: s });

const prepared: PreparedRun = {
  project: null,
  template: "webxr",
  inCloud: false,
  engine: "pi",
  services: undefined,
  body: { budget: {}, thinking: "medium", systemOne: { mode: "assist", providers: [] } },
};

function setup(
  overrides: Partial<RunControllerDeps["runs"]> = {},
  runs: RunSummary[] = [],
  records: Run[] = [],
) {
  const streams: FakeStream[] = [];
  const calls: string[] = [];
  const reporter = { report: vi.fn(), runFailed: vi.fn(), collect: vi.fn(async () => {}) };
  const telemetry = { flush: vi.fn(async () => {}) };
  const usage = { runStarted: vi.fn(), runFinished: vi.fn() };
  const invalidated: string[] = [];
  const deps: RunControllerDeps = {
    projectId: "p1",
    runs: {
      create: vi.fn(async () => ({ runId: "r1" })),
      list: vi.fn(async () => runs),
      get: vi.fn(async (id: string) => {
        const run = records.find((r) => r.id === id);
        if (!run) throw new Error("not found");
        return run;
      }),
      approve: vi.fn(async () => {}),
      steer: vi.fn(async (id: string, text: string) => void calls.push(`steer ${id} ${text}`)),
      resume: vi.fn(async (id: string) => void calls.push(`resume ${id}`)),
      cancel: vi.fn(async (id: string) => void calls.push(`cancel ${id}`)),
      telemetry: vi.fn(async () => ({})),
      eventsUrl: vi.fn(async (id: string, since: number) => `events/${id}?since=${since}`),
      ...overrides,
    },
    prepare: vi.fn(async () => prepared),
    invalidate: vi.fn(async (key: readonly unknown[]) => void invalidated.push(key.join("/"))),
    openStream: (url) => {
      calls.push(`stream ${url}`);
      const stream = new FakeStream(url);
      streams.push(stream);
      return stream;
    },
    reporter,
    telemetry,
    usage,
  };
  const controller = new RunController(deps);
  const fragments: string[] = [];
  controller.onFragment = (path, code) => fragments.push(`${path}=${code}`);
  return { controller, deps, streams, calls, reporter, telemetry, usage, invalidated, fragments };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("following a started run", () => {
  it("starts, listens to all 24 kinds, records in order and closes the stream on a terminal state", async () => {
    const t = setup();
    expect(await t.controller.start("  Build a cube  ", null)).toBe("r1");
    expect(t.deps.runs.create).toHaveBeenCalledWith(
      expect.objectContaining({ prompt: "Build a cube", projectId: "p1", engine: "pi" }),
    );
    const stream = t.streams[0];
    expect(stream.url).toBe("events/r1?since=-1");
    expect(stream.kinds).toHaveLength(24);

    stream.emit(state("r1", 0, "working"));
    stream.emit(env("r1", 2, { type: "text", text: "b" }));
    stream.emit(env("r1", 1, { type: "text", text: "a" }));
    stream.emit(env("r1", 2, { type: "text", text: "b again" }));
    stream.emit(env("other", 3, { type: "text", text: "foreign" }));
    stream.emit(env("r1", 3, { type: "approval_required", toolCallId: "t1", name: "bash", risk: "high" }));
    expect(t.controller.getSnapshot().pending?.toolCallId).toBe("t1");
    expect(t.controller.getSnapshot().state).toBe("working");

    stream.emit(state("r1", 4, "completed"));
    const snap = t.controller.getSnapshot();
    expect(snap.events.map((e) => e.seq)).toEqual([0, 1, 2, 3, 4]);
    expect(snap.pending).toBeNull();
    expect(stream.closed).toBe(true);
    expect(t.invalidated).toContain("runs/p1");
    expect(t.telemetry.flush).toHaveBeenCalled();
    expect(t.reporter.collect).toHaveBeenCalled();
    expect(t.usage.runFinished).toHaveBeenCalledWith("completed", "p1", expect.any(Function));
    expect(t.usage.runStarted).toHaveBeenCalledWith({
      engine: "pi",
      template: "webxr",
      cloud: false,
      services: 0,
    });

    // Messages of a closed stream change nothing.
    stream.emit(env("r1", 5, { type: "text", text: "late" }));
    expect(t.controller.getSnapshot().events).toHaveLength(5);
  });

  it("applies file changes once, and never lets a late change overwrite a newer one", async () => {
    const t = setup();
    await t.controller.start("go");
    const stream = t.streams[0];
    stream.emit(env("r1", 3, { type: "fragment_update", filePath: "a.js", code: "new" }));
    stream.emit(env("r1", 2, { type: "fragment_update", filePath: "a.js", code: "old" }));
    stream.emit(env("r1", 1, { type: "fragment_update", filePath: "b.js", code: "b1" }));
    stream.emit(env("r1", 4, { type: "fragment_update", filePath: "c.png", code: "", binary: true }));
    expect(t.fragments).toEqual(["a.js=new", "b.js=b1"]);
    expect(t.controller.getSnapshot().events.map((e) => e.seq)).toEqual([1, 2, 3, 4]);
    expect(t.invalidated).toEqual(expect.arrayContaining(["assets/p1", "files/p1"]));
  });

  it("applies changes to files named like built-in properties as to any other file", async () => {
    const t = setup();
    await t.controller.start("go");
    const names = ["constructor", "toString", "valueOf", "__proto__"];
    names.forEach((filePath, seq) =>
      t.streams[0].emit(env("r1", seq, { type: "fragment_update", filePath, code: "a" })),
    );
    names.forEach((filePath, seq) =>
      t.streams[0].emit(env("r1", seq + 4, { type: "fragment_update", filePath, code: "b" })),
    );
    expect(t.fragments).toEqual([...names.map((name) => `${name}=a`), ...names.map((name) => `${name}=b`)]);
  });

  it("skips stream lines that are not JSON or not envelopes and keeps the stream", async () => {
    const t = setup();
    await t.controller.start("go");
    const stream = t.streams[0];
    stream.emitRaw("text", "{not json");
    stream.emitRaw("text", JSON.stringify({ runId: "r1", event: { type: "text", text: "no seq" } }));
    stream.emitRaw("text", JSON.stringify({ runId: "r1", seq: 1, event: { type: "no_such_kind" } }));
    // An approval without a tool call id cannot be answered, and a change without a path is not applied.
    stream.emitRaw(
      "approval_required",
      JSON.stringify({ runId: "r1", seq: 2, event: { type: "approval_required" } }),
    );
    stream.emitRaw(
      "fragment_update",
      JSON.stringify({ runId: "r1", seq: 3, event: { type: "fragment_update", filePath: {}, code: "x" } }),
    );
    stream.emitRaw(
      "decision_made",
      JSON.stringify({ runId: "r1", seq: 4, event: { type: "decision_made" } }),
    );
    stream.emit(env("r1", 5, { type: "text", text: "still flowing" }));
    const snapshot = t.controller.getSnapshot();
    expect(snapshot.events.map((e) => e.seq)).toEqual([2, 3, 4, 5]);
    expect(snapshot.pending).toBeNull();
    expect(t.fragments).toEqual([]);
    expect(stream.closed).toBe(false);
  });

  it("reports error events and keeps the fast judge's estimate on the pending approval", async () => {
    const t = setup();
    await t.controller.start("go");
    const stream = t.streams[0];
    stream.emit(env("r1", 0, { type: "approval_required", toolCallId: "t1", name: "write", risk: "medium" }));
    stream.emit(
      env("r1", 1, {
        type: "decision_made",
        toolCallId: "t1",
        summary: "low risk",
        applied: false,
        provider: "p",
        point: "approval_risk",
      }),
    );
    expect(t.controller.getSnapshot().pending?.estimate).toBe("low risk");
    stream.emit(env("r1", 2, { type: "approval_resolved", toolCallId: "t1" }));
    expect(t.controller.getSnapshot().pending).toBeNull();
    stream.emit(env("r1", 3, { type: "error", message: "model refused" }));
    expect(t.reporter.runFailed).toHaveBeenCalledWith("model refused");
  });

  it("shows a connection error with the run's id once the browser gives up on the stream", async () => {
    const t = setup();
    await t.controller.start("go");
    const stream = t.streams[0];
    stream.onerror?.(new Event("error")); // still reconnecting: nothing shown
    expect(t.controller.getSnapshot().connectionError).toBeNull();
    stream.readyState = 2;
    stream.onerror?.(new Event("error"));
    expect(t.controller.getSnapshot().connectionError).toEqual({ runId: "r1", message: streamLostMessage });
  });
});

describe("starting", () => {
  it("keeps a local error event when the run cannot be created", async () => {
    const t = setup({ create: vi.fn(async () => Promise.reject(new Error("agent down"))) });
    expect(await t.controller.start("go")).toBeNull();
    const snap = t.controller.getSnapshot();
    expect(snap.state).toBe("failed");
    expect(snap.events).toEqual([
      { runId: "", seq: -1, ts: expect.any(Number), event: { type: "error", message: "agent down" } },
    ]);
    expect(t.reporter.runFailed).toHaveBeenCalledWith("agent down");
  });

  it("shows the agent's message for an account configuration error without reporting it", async () => {
    const error = new AgentApiError("Add an API key for this account.", 400, "run_account_configuration");
    const t = setup({ create: vi.fn(async () => Promise.reject(error)) });
    await t.controller.start("go");
    expect(t.controller.getSnapshot().events[0].event).toEqual({
      type: "error",
      message: "Add an API key for this account.",
    });
    expect(t.reporter.runFailed).not.toHaveBeenCalled();
  });

  it("returns null when another start overtakes it before the run exists", async () => {
    let release!: () => void;
    const t = setup();
    t.controller.beforeStart = () => new Promise<void>((resolve) => (release = resolve));
    const first = t.controller.start("one");
    t.controller.beforeStart = undefined;
    const second = t.controller.start("two");
    release();
    expect(await first).toBeNull();
    expect(await second).toBe("r1");
  });

  it("fails with the before-start step's error and starts nothing", async () => {
    const t = setup();
    t.controller.beforeStart = async () => {
      throw new Error("Save your edits first.");
    };
    await expect(t.controller.start("go")).rejects.toThrow("Save your edits first.");
    expect(t.deps.runs.create).not.toHaveBeenCalled();
  });

  it("sends steering and a cancel asked for before the run had an id once the id arrives", async () => {
    let answer!: (value: { runId: string }) => void;
    const t = setup({ create: vi.fn(() => new Promise<{ runId: string }>((resolve) => (answer = resolve))) });
    const started = t.controller.start("go");
    await flush();
    expect(t.controller.getSnapshot().state).toBe("queued");
    const steered = t.controller.steer("make it red");
    const cancelled = t.controller.cancel();
    expect(steered).toBeDefined();
    expect(t.calls).toEqual([]);
    answer({ runId: "r9" });
    await started;
    await steered;
    await cancelled;
    expect(t.calls).toEqual(["steer r9 make it red", "cancel r9", "stream events/r9?since=-1"]);
  });

  it("does nothing for steer and cancel without a run", () => {
    const t = setup();
    expect(t.controller.steer("x")).toBeUndefined();
    expect(t.controller.cancel()).toBeUndefined();
  });
});

describe("opening runs", () => {
  const events = [
    state("r2", 0, "working"),
    env("r2", 1, { type: "approval_required", toolCallId: "t1", name: "bash", risk: "high" }),
    env("r2", 2, {
      type: "decision_made",
      toolCallId: "t1",
      summary: "est",
      applied: false,
      provider: "p",
      point: "approval_risk",
    }),
  ];

  it("opens the newest run, follows it from its last seq and restores its approval", async () => {
    const runs = [
      { id: "r1", prompt: "a", createdAt: 1, state: "completed" },
      { id: "r2", prompt: "b", createdAt: 5, state: "working" },
    ];
    const t = setup({}, runs, [{ id: "r2", state: "working", events }]);
    t.controller.attach();
    await vi.waitFor(() => expect(t.streams).toHaveLength(1));
    const snap = t.controller.getSnapshot();
    expect(snap.runId).toBe("r2");
    expect(snap.liveFrom).toBe(2);
    expect(snap.pending).toEqual({
      toolCallId: "t1",
      name: "bash",
      risk: "high",
      preview: undefined,
      estimate: "est",
    });
    expect(t.streams[0].url).toBe("events/r2?since=2");
    t.streams[0].emit(events[2]);
    expect(t.controller.getSnapshot().events).toHaveLength(3);
    expect(t.fragments).toEqual([]);
  });

  it("opens a terminal run without a stream", async () => {
    const t = setup({}, [], [{ id: "r3", state: "completed", events: [state("r3", 0, "completed")] }]);
    await t.controller.open("r3");
    expect(t.streams).toHaveLength(0);
    expect(t.controller.getSnapshot().state).toBe("completed");
  });

  it("resumes an interrupted run after opening its stream, restoring no approval", async () => {
    const interrupted = [...events, state("r2", 3, "interrupted")];
    const t = setup({}, [], [{ id: "r2", state: "interrupted", events: interrupted }]);
    await t.controller.open("r2");
    expect(t.calls).toEqual(["stream events/r2?since=3", "resume r2"]);
    expect(t.deps.runs.resume).toHaveBeenCalledWith("r2", prepared.body);
    expect(t.controller.getSnapshot().pending).toBeNull();
  });

  it("names the step that failed", async () => {
    const t = setup(
      { resume: vi.fn(async () => Promise.reject(new Error("x"))) },
      [],
      [{ id: "r2", state: "interrupted", events: [] }],
    );
    await t.controller.open("r2");
    expect(t.controller.getSnapshot().connectionError).toEqual({ runId: "r2", message: resumeFailedMessage });
    expect(t.reporter.report).toHaveBeenCalledWith(expect.any(Error), "run-open");
    expect(t.controller.getSnapshot().connecting).toBe(false);
  });

  it("ends idle without an error for a project without runs, and reports an unreadable history", async () => {
    const idle = setup();
    idle.controller.attach();
    await flush();
    expect(idle.controller.getSnapshot()).toMatchObject({ runId: null, state: null, connectionError: null });

    const broken = setup({ list: vi.fn(async () => Promise.reject(new Error("down"))) });
    broken.controller.attach();
    await flush();
    expect(broken.controller.getSnapshot().connectionError?.runId).toBeNull();
    expect(broken.reporter.report).toHaveBeenCalledWith(expect.any(Error), "run-history");
  });

  it("ignores answers that arrive after the page went away", async () => {
    const t = setup({}, [], [{ id: "r2", state: "working", events }]);
    const opening = t.controller.open("r2");
    t.controller.dispose();
    await opening;
    expect(t.controller.getSnapshot().runId).toBeNull();
    expect(t.streams).toHaveLength(0);
  });
});

describe("answering approvals", () => {
  async function withPending(approve: RunControllerDeps["runs"]["approve"]) {
    const t = setup({ approve });
    await t.controller.start("go");
    t.streams[0].emit(
      env("r1", 0, { type: "approval_required", toolCallId: "t1", name: "bash", risk: "high" }),
    );
    return t;
  }

  it("clears the approval on success and on a 409 that says it is already settled", async () => {
    const ok = await withPending(vi.fn(async () => {}));
    await ok.controller.approve(true);
    expect(ok.deps.runs.approve).toHaveBeenCalledWith("r1", "t1", true);
    expect(ok.controller.getSnapshot().pending).toBeNull();

    const settled = await withPending(
      vi.fn(async () => Promise.reject(new AgentApiError("no pending approval for toolCallId", 409))),
    );
    await settled.controller.approve(false);
    expect(settled.controller.getSnapshot()).toMatchObject({
      pending: null,
      approvalError: null,
      approving: false,
    });
  });

  it("shows another 409's message, or the fallback for an error without one", async () => {
    const other = await withPending(vi.fn(async () => Promise.reject(new AgentApiError("run is over", 409))));
    await other.controller.approve(true);
    expect(other.controller.getSnapshot().approvalError).toEqual({
      toolCallId: "t1",
      message: "run is over",
    });
    expect(other.controller.getSnapshot().pending?.toolCallId).toBe("t1");

    const silent = await withPending(vi.fn(async () => Promise.reject(new Error(""))));
    await silent.controller.approve(true);
    expect(silent.controller.getSnapshot().approvalError?.message).toBe(
      "Could not send the answer. Try again.",
    );
  });

  it("sends one answer at a time", async () => {
    let finish!: () => void;
    const t = await withPending(vi.fn(() => new Promise<void>((resolve) => (finish = resolve))));
    const first = t.controller.approve(true);
    await t.controller.approve(false);
    expect(t.deps.runs.approve).toHaveBeenCalledTimes(1);
    finish();
    await first;
  });
});

describe("estimates that come first", () => {
  it("keeps a fast-judge estimate given before the approval was announced", async () => {
    const t = setup();
    await t.controller.start("go");
    const stream = t.streams[0];
    stream.emit(
      env("r1", 0, {
        type: "decision_made",
        toolCallId: "t1",
        summary: "low",
        applied: false,
        provider: "p",
        point: "approval_risk",
      }),
    );
    stream.emit(env("r1", 1, { type: "approval_required", toolCallId: "t1", name: "edit", risk: "medium" }));
    expect(t.controller.getSnapshot().pending?.estimate).toBe("low");
  });
});

describe("long runs", () => {
  it("tells listeners once for a burst of streamed events and still reads every event at once", async () => {
    const t = setup();
    await t.controller.start("go");
    let notified = 0;
    t.controller.subscribe(() => notified++);
    for (let seq = 0; seq < 500; seq++) t.streams[0].emit(env("r1", seq, { type: "text_delta" }));
    expect(t.controller.getSnapshot().events).toHaveLength(500);
    expect(notified).toBe(0);
    await vi.waitFor(() => expect(notified).toBe(1), { timeout: 10_000 });
    t.streams[0].emit(state("r1", 500, "completed"));
    expect(notified).toBe(2);
    expect(t.controller.getSnapshot().events).toHaveLength(501);
  });

  it("tells listeners of a message after a pause before the next frame, and of later ones in that frame at the frame", async () => {
    const t = setup();
    await t.controller.start("go");
    const frames: FrameRequestCallback[] = [];
    const frame = vi.spyOn(globalThis, "requestAnimationFrame").mockImplementation((callback) => {
      frames.push(callback);
      return frames.length;
    });
    try {
      const told: number[] = [];
      t.controller.subscribe(() => told.push(t.controller.getSnapshot().events.length));
      t.streams[0].emit(env("r1", 0, { type: "text", text: "first" }));
      await Promise.resolve();
      expect(told).toEqual([1]);
      t.streams[0].emit(env("r1", 1, { type: "text", text: "second" }));
      t.streams[0].emit(env("r1", 2, { type: "text_delta" }));
      await Promise.resolve();
      expect(told).toEqual([1]);
      frames.shift()!(0);
      expect(told).toEqual([1, 3]);
      // A frame with nothing new ends the wait: the next message is told at once again.
      frames.shift()!(16);
      expect(frames).toHaveLength(0);
      t.streams[0].emit(env("r1", 3, { type: "text", text: "fourth" }));
      await Promise.resolve();
      expect(told).toEqual([1, 3, 4]);
    } finally {
      frame.mockRestore();
    }
  });
});
