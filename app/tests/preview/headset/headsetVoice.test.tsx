import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { RunEventEnvelope } from "../../../src/agent/runs";
import { headsetVoiceSession } from "../../../src/preview/headset/headsetVoiceSession";
import { useHeadsetVoiceBridge } from "../../../src/preview/headset/useHeadsetVoiceBridge";
import { newSpokenLines } from "../../../src/runs/talk";

const mocks = vi.hoisted(() => ({
  fetch: vi.fn(),
  credentials: vi.fn(),
  speakReplies: true,
  capture: vi.fn(),
}));
vi.mock("../../../src/preview/headset/headsetVoiceFetch", () => ({ headsetVoiceFetch: mocks.fetch }));
vi.mock("../../../src/hosted/analytics", () => ({ analytics: { capture: mocks.capture } }));
vi.mock("../../../src/settings/voice", async (original) => ({
  ...(await original<typeof import("../../../src/settings/voice")>()),
  voiceCredentials: mocks.credentials,
  voiceSettings: {
    get: () => ({ provider: "quillmoor", voice: "v1", language: "en", speakReplies: mocks.speakReplies }),
  },
}));

const answer = (seq: number, text: string): RunEventEnvelope =>
  ({ runId: "r1", seq, ts: 1000 + seq, event: { type: "text", text } }) as RunEventEnvelope;

/** Calls of one method to the agent, as [path, body]. */
const calls = (method: string) =>
  mocks.fetch.mock.calls
    .filter(([, init]) => (init?.method ?? "GET") === method)
    .map(([path, init]) => [path, init?.body === undefined ? undefined : JSON.parse(init.body)]);

let started = 0;
beforeEach(() => {
  vi.useFakeTimers();
  mocks.speakReplies = true;
  mocks.credentials.mockResolvedValue({ key: "k" });
  mocks.fetch.mockImplementation(async (path: string, init?: RequestInit) => {
    if (init?.method === "POST") return { id: `s${++started}`, url: `https://127.0.0.2:1/${path}/` };
    if (init?.method === "PUT") return { heard: [] };
    return undefined;
  });
});
afterEach(() => {
  act(() => headsetVoiceSession.stop());
  cleanup();
  mocks.fetch.mockReset();
  mocks.capture.mockReset();
  vi.useRealTimers();
});

/** Lets pending promises settle without moving the clock. */
const settle = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });

describe("the talk session store", () => {
  test("a start sends the voice credentials and settings, stores the session and records its use", async () => {
    const session = await act(() => headsetVoiceSession.start("p1"));
    expect(calls("POST")).toEqual([
      ["/projects/p1/voice/headset", { key: "k", language: "en", voice: "v1" }],
    ]);
    expect(session).toMatchObject({ id: "s" + started, projectId: "p1" });
    expect(headsetVoiceSession.current()).toBe(session);
    expect(mocks.capture).toHaveBeenCalledWith({ name: "voice_used", kind: "headset" });
  });

  test("starting for project B stops A's session, after B's exists; A no longer sees one", async () => {
    const a = await act(() => headsetVoiceSession.start("A"));
    const { result } = renderHook(() => useHeadsetVoiceBridge("A", [], () => undefined));
    expect(result.current).toEqual(a);
    await act(() => headsetVoiceSession.start("B"));
    expect(result.current).toBeNull();
    expect(calls("DELETE")).toEqual([[`/projects/A/voice/headset/${a.id}`, undefined]]);
    const order = mocks.fetch.mock.calls.map(([, init]) => init?.method);
    expect(order.lastIndexOf("POST")).toBeLessThan(order.indexOf("DELETE"));
  });

  test("a failed start keeps the previous session and stores nothing", async () => {
    const a = await act(() => headsetVoiceSession.start("A"));
    mocks.credentials.mockRejectedValueOnce(new Error("Add your ElevenLabs key under Settings, Voice."));
    await expect(headsetVoiceSession.start("B")).rejects.toThrow(
      "Add your ElevenLabs key under Settings, Voice.",
    );
    mocks.fetch.mockRejectedValueOnce(new Error("The agent answered 500."));
    await expect(headsetVoiceSession.start("B")).rejects.toThrow("The agent answered 500.");
    expect(headsetVoiceSession.current()).toBe(a);
  });

  test("stop clears at once and ignores the agent's failure", async () => {
    await act(() => headsetVoiceSession.start("A"));
    mocks.fetch.mockRejectedValueOnce(new Error("gone"));
    act(() => headsetVoiceSession.stop());
    expect(headsetVoiceSession.current()).toBeNull();
    await settle();
  });
});

describe("the exchange", () => {
  async function bridge(events: RunEventEnvelope[], onHeard = vi.fn()) {
    const hook = renderHook(({ list }) => useHeadsetVoiceBridge("p1", list, onHeard), {
      initialProps: { list: events },
    });
    const session = await act(() => headsetVoiceSession.start("p1"));
    await settle();
    return { ...hook, session, onHeard };
  }

  test("events there at the start are never spoken; a new answer is spoken once", async () => {
    const old = [answer(1, "Old answer.")];
    const { rerender, session } = await bridge(old);
    expect(calls("PUT")).toEqual([[`/projects/p1/voice/headset/${session.id}`, { say: [] }]]);
    rerender({ list: [...old, answer(2, "New answer.")] });
    rerender({ list: [...old, answer(2, "New answer.")] });
    await act(() => vi.advanceTimersByTimeAsync(400));
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(calls("PUT").map(([, body]) => body)).toEqual([
      { say: [] },
      { say: ["New answer."] },
      { say: [] },
    ]);
  });

  test("with spoken replies off nothing is queued, and heard texts still arrive", async () => {
    mocks.speakReplies = false;
    const { rerender, onHeard } = await bridge([]);
    mocks.fetch.mockResolvedValueOnce({ heard: ["make it red"] });
    rerender({ list: [answer(1, "Done.")] });
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(calls("PUT").map(([, body]) => body)).toEqual([{ say: [] }, { say: [] }]);
    expect(onHeard).toHaveBeenCalledWith("make it red");
  });

  test("an answer that came while replies were off is spoken once they are on again", async () => {
    mocks.speakReplies = false;
    const { rerender } = await bridge([]);
    rerender({ list: [answer(1, "Done.")] });
    mocks.speakReplies = true;
    rerender({ list: [answer(1, "Done."), answer(2, "Also this.")] });
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(calls("PUT").map(([, body]) => body)).toEqual([{ say: [] }, { say: ["Done.", "Also this."] }]);
  });

  test("two heard texts reach onHeard in order, each awaited, before the next poll 400 ms after", async () => {
    const seen: string[] = [];
    let finish: () => void = () => undefined;
    const onHeard = vi.fn((text: string) => {
      seen.push(text);
      return text === "one"
        ? new Promise<void>((resolve) => (finish = resolve))
        : Promise.reject(new Error("x"));
    });
    mocks.fetch.mockImplementationOnce(async () => ({ id: "s-order", url: "https://127.0.0.2:1/t/" }));
    mocks.fetch.mockImplementationOnce(async () => ({ heard: ["one", "two"] }));
    renderHook(() => useHeadsetVoiceBridge("p1", [], onHeard));
    await act(() => headsetVoiceSession.start("p1"));
    await settle();
    expect(seen).toEqual(["one"]);
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(calls("PUT")).toHaveLength(1);
    await act(async () => finish());
    await settle();
    expect(seen).toEqual(["one", "two"]);
    await act(() => vi.advanceTimersByTimeAsync(399));
    expect(calls("PUT")).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(calls("PUT")).toHaveLength(2);
  });

  test("a failed poll ends the session here without a DELETE, and polling stops", async () => {
    const { result } = await bridge([]);
    mocks.fetch.mockRejectedValueOnce(new Error("The talk session has ended."));
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(result.current).toBeNull();
    expect(headsetVoiceSession.current()).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(4000));
    expect(calls("PUT")).toHaveLength(2);
    expect(calls("DELETE")).toEqual([]);
  });

  test("unmounting cancels the pending poll", async () => {
    const { unmount } = await bridge([]);
    unmount();
    await act(() => vi.advanceTimersByTimeAsync(4000));
    expect(calls("PUT")).toHaveLength(1);
  });
});

describe("new spoken lines", () => {
  test("events count as seen only while replies are on; only lines are returned", () => {
    const seen = new Set(["r1:1:1001"]);
    const events = [answer(1, "Old."), answer(2, "New."), answer(3, "```\ncode\n```")];
    expect(newSpokenLines(events, seen, false)).toEqual([]);
    expect([...seen]).toEqual(["r1:1:1001"]);
    expect(newSpokenLines([...events, answer(4, "Later.")], seen, true)).toEqual(["New.", "Later."]);
    expect([...seen]).toEqual(["r1:1:1001", "r1:2:1002", "r1:3:1003", "r1:4:1004"]);
    expect(newSpokenLines([...events, answer(4, "Later.")], seen, true)).toEqual([]);
  });
});
