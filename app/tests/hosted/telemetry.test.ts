import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { json, stubFetch, type FetchCall } from "../support/fakeFetch";

const agent = vi.hoisted(() => ({ list: vi.fn(), telemetry: vi.fn() }));
const session = vi.hoisted(() => ({ token: "token-1" as string | null }));

vi.mock("../../src/agent", () => ({ api: { runs: { list: agent.list, telemetry: agent.telemetry } } }));
vi.mock("../../src/hosted/hostedClient", () => ({ accessToken: async () => session.token }));

const { telemetryClient } = await import("../../src/hosted/telemetry");
const { webApi } = await import("../../src/hosted/webApi");

const day = 86_400_000;
const now = Date.now();
const run = (id: string, state = "completed", age = day) => ({ id, prompt: "", createdAt: now - age, state });
const delivered = () => JSON.parse(localStorage.getItem("quillmoor.telemetry.sent") ?? "[]") as string[];
const posted = (calls: FetchCall[], path: string) =>
  calls
    .filter((call) => call.url.endsWith(path))
    .map((call) => JSON.parse(String(call.init.body)) as unknown);

let calls: FetchCall[];
let answer: (call: FetchCall) => Response | Promise<Response>;

beforeEach(() => {
  session.token = "token-1";
  answer = () => json({ ok: true });
  calls = stubFetch((call) => answer(call));
  agent.list.mockReset();
  agent.telemetry.mockImplementation(async (id: string) => ({ runId: id, engine: "claude" }));
});
afterEach(() => {
  localStorage.clear();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("flushing run summaries", () => {
  it("sends the last 25 of 30 finished runs, then the other five at the next flush", async () => {
    agent.list.mockResolvedValue(Array.from({ length: 30 }, (_, index) => run(`r${index}`)));
    await telemetryClient.flush();
    const first = posted(calls, "/api/telemetry");
    expect(first).toHaveLength(25);
    expect(first[0]).toEqual({ runId: "r5", engine: "claude", appVersion: "0.21.4" });
    calls.length = 0;
    await telemetryClient.flush();
    expect(posted(calls, "/api/telemetry").map((summary) => (summary as { runId: string }).runId)).toEqual([
      "r0",
      "r1",
      "r2",
      "r3",
      "r4",
    ]);
    expect(delivered()).toHaveLength(30);
  });

  it("skips runs still going, runs 31 days old and runs whose summary the agent cannot give", async () => {
    agent.list.mockResolvedValue([
      run("running", "running"),
      run("queued", "queued"),
      run("old", "completed", 31 * day),
      run("lost"),
      run("failed", "failed"),
      run("cancelled", "cancelled"),
    ]);
    agent.telemetry.mockImplementation(async (id: string) => {
      if (id === "lost") throw new Error("gone");
      return { runId: id, engine: "codex" };
    });
    await telemetryClient.flush();
    expect(delivered()).toEqual(["failed", "cancelled"]);
  });

  it.each([
    ["400", 400, {}, true],
    ["a message with invalid", 422, { error: "engine is Invalid" }, true],
    ["a message with required", 400, { error: "runId is required" }, true],
    ["500", 500, { error: "boom" }, false],
    ["a bare 500", 500, {}, false],
  ])("counts a refusal with %s as delivered: %s", async (_, status, body, counted) => {
    answer = () => json(body, { status });
    agent.list.mockResolvedValue([run("r1")]);
    await telemetryClient.flush();
    expect(delivered()).toEqual(counted ? ["r1"] : []);
  });

  it("keeps only the last 500 delivered ids", async () => {
    localStorage.setItem(
      "quillmoor.telemetry.sent",
      JSON.stringify(Array.from({ length: 500 }, (_, i) => `o${i}`)),
    );
    agent.list.mockResolvedValue([run("new")]);
    await telemetryClient.flush();
    expect(delivered()).toHaveLength(500);
    expect(delivered()[0]).toBe("o1");
    expect(delivered().at(-1)).toBe("new");
  });

  it.each([
    ["signed out", () => (session.token = null)],
    ["switched off", () => localStorage.setItem("quillmoor.telemetry", "off")],
  ])("does nothing while %s", async (_, arrange) => {
    arrange();
    agent.list.mockResolvedValue([run("r1")]);
    await telemetryClient.flush();
    expect(agent.list).not.toHaveBeenCalled();
    expect(calls).toEqual([]);
  });

  it("lets a second call join the running flush", async () => {
    let release!: (runs: unknown[]) => void;
    agent.list.mockReturnValue(new Promise((done) => (release = done)));
    const first = telemetryClient.flush();
    const second = telemetryClient.flush();
    expect(second).toBe(first);
    release([run("r1")]);
    await first;
    expect(agent.list).toHaveBeenCalledTimes(1);
    agent.list.mockResolvedValue([]);
    await telemetryClient.flush();
    expect(agent.list).toHaveBeenCalledTimes(2);
  });

  it("ends quietly when the agent's run list fails", async () => {
    agent.list.mockRejectedValue(new Error("agent gone"));
    await expect(telemetryClient.flush()).resolves.toBeUndefined();
  });
});

const rating = (runId: string, targetSeq: number, value = "up") => ({ runId, targetSeq, rating: value });
const queued = () =>
  JSON.parse(localStorage.getItem("quillmoor.feedback.unsent") ?? "null") as unknown[] | null;

describe("the rating queue", () => {
  it("keeps the newer of two ratings of one answer while signed out, and sends it after sign-in", async () => {
    session.token = null;
    await expect(webApi.feedback(rating("r1", 3, "up"))).resolves.toBe("signed_out");
    await expect(webApi.feedback(rating("r1", 3, "down"))).resolves.toBe("signed_out");
    expect(queued()).toEqual([{ ...rating("r1", 3, "down"), appVersion: "0.21.4" }]);
    session.token = "token-1";
    await expect(webApi.flushFeedback()).resolves.toBe("sent");
    expect(posted(calls, "/api/feedback")).toEqual([{ ...rating("r1", 3, "down"), appVersion: "0.21.4" }]);
    expect(calls[0].headers.get("authorization")).toBe("Bearer token-1");
    expect(calls[0].headers.get("content-type")).toBe("application/json");
    expect(localStorage.getItem("quillmoor.feedback.unsent")).toBeNull();
  });

  it("pushes out the oldest rating with the 51st", async () => {
    session.token = null;
    for (let seq = 0; seq < 51; seq += 1) await webApi.feedback(rating("r1", seq));
    const queue = queued() as { targetSeq: number }[];
    expect(queue).toHaveLength(50);
    expect(queue[0].targetSeq).toBe(1);
  });

  it("answers sent while signed out with an empty queue, and reads bad data as empty", async () => {
    session.token = null;
    await expect(webApi.flushFeedback()).resolves.toBe("sent");
    localStorage.setItem("quillmoor.feedback.unsent", "{not json");
    await expect(webApi.flushFeedback()).resolves.toBe("sent");
  });

  it.each([
    [400, "sent", null],
    [422, "sent", null],
    [500, "failed", 1],
    [401, "failed", 1],
  ])("after a %i answer says %s and leaves %s entries", async (status, delivery, left) => {
    answer = () => json({ error: "no" }, { status });
    await expect(webApi.feedback(rating("r1", 1))).resolves.toBe(delivery);
    expect(queued()?.length ?? null).toBe(left);
  });

  it("keeps the queue as it is on a network failure, and delivers it later", async () => {
    answer = () => Promise.reject(new TypeError("Failed to fetch"));
    await expect(webApi.feedback(rating("r1", 1))).resolves.toBe("failed");
    await expect(webApi.feedback(rating("r2", 1))).resolves.toBe("failed");
    expect(queued()).toHaveLength(2);
    answer = () => json({ ok: true });
    await expect(webApi.flushFeedback()).resolves.toBe("sent");
    expect(posted(calls, "/api/feedback").slice(-2)).toMatchObject([{ runId: "r1" }, { runId: "r2" }]);
    expect(queued()).toBeNull();
  });

  it("loses nothing and sends nothing twice when two flushes overlap", async () => {
    const pending: (() => void)[] = [];
    answer = () => new Promise((done) => pending.push(() => done(json({ ok: true }))));
    const first = webApi.feedback(rating("r1", 1));
    await vi.waitFor(() => expect(pending).toHaveLength(1));
    const second = webApi.feedback(rating("r2", 1));
    await vi.waitFor(() => expect(pending).toHaveLength(2));
    // The later rating is delivered first; the earlier one must still be removed, not the head.
    pending[1]();
    await expect(second).resolves.toBe("sent");
    expect(queued()).toHaveLength(1);
    pending[0]();
    await expect(first).resolves.toBe("sent");
    expect(queued()).toBeNull();
    expect(posted(calls, "/api/feedback")).toMatchObject([{ runId: "r1" }, { runId: "r2" }]);
  });

  it("posts a rating once when storage refuses to write the shorter queue", async () => {
    session.token = null;
    await webApi.feedback(rating("r1", 1));
    await webApi.feedback(rating("r2", 1));
    session.token = "token-1";
    const refuse = () => {
      throw new DOMException("full", "QuotaExceededError");
    };
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(refuse);
    const removeItem = vi.spyOn(Storage.prototype, "removeItem").mockImplementation(refuse);
    // A flush that went round again would meet this: it would end, not hang the test.
    answer = () => (calls.length > 4 ? json({ error: "again" }, { status: 503 }) : json({ ok: true }));
    try {
      await expect(webApi.flushFeedback()).resolves.toBe("sent");
    } finally {
      setItem.mockRestore();
      removeItem.mockRestore();
    }
    expect(posted(calls, "/api/feedback")).toMatchObject([{ runId: "r1" }, { runId: "r2" }]);
  });

  it("keeps a newer rating of the answer whose older rating was in flight", async () => {
    let release!: () => void;
    answer = () => new Promise((done) => (release = () => done(json({ ok: true }))));
    const first = webApi.feedback(rating("r1", 1, "up"));
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    answer = () => json({ error: "resting" }, { status: 503 });
    await expect(webApi.feedback(rating("r1", 1, "down"))).resolves.toBe("failed");
    release();
    await expect(first).resolves.toBe("failed");
    expect(queued()).toEqual([{ ...rating("r1", 1, "down"), appVersion: "0.21.4" }]);
  });
});

describe("experiment assignment", () => {
  it("asks with the engine and template, and answers the assignment's known members", async () => {
    answer = () => json({ experiment: "prompt-style", arm: "concise", variant: "v2", other: 1 });
    await expect(webApi.assignment("claude", "tabletop ar")).resolves.toEqual({
      experiment: "prompt-style",
      arm: "concise",
      variant: "v2",
    });
    expect(calls[0].url).toBe(
      "https://quillmoor.example/api/experiments/assignment?engine=claude&template=tabletop+ar",
    );
  });

  it.each([
    ["an experiment without an arm", () => json({ experiment: "prompt-style" })],
    ["a refusal", () => json({ error: "engine is required" }, { status: 400 })],
    ["a network failure", () => Promise.reject(new TypeError("Failed to fetch"))],
  ])("answers null for %s", async (_, respond) => {
    answer = respond;
    await expect(webApi.assignment("claude", "")).resolves.toBeNull();
    expect(calls[0].url).toBe("https://quillmoor.example/api/experiments/assignment?engine=claude");
  });

  it("answers null without a request while switched off or signed out", async () => {
    localStorage.setItem("quillmoor.telemetry", "off");
    await expect(webApi.assignment("claude", "t")).resolves.toBeNull();
    localStorage.clear();
    session.token = null;
    await expect(webApi.assignment("claude", "t")).resolves.toBeNull();
    expect(calls).toEqual([]);
  });

  it("gives up after 1.5 seconds", async () => {
    vi.useFakeTimers();
    answer = (call) =>
      new Promise((_, fail) =>
        call.init.signal?.addEventListener("abort", () => fail(new DOMException("aborted", "AbortError"))),
      );
    const assignment = webApi.assignment("claude", "");
    await vi.advanceTimersByTimeAsync(1499);
    expect(calls[0].init.signal?.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(assignment).resolves.toBeNull();
  });
});
