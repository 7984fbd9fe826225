import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { setAgentConnection } from "../../../src/agent";
import type { RunEvent, RunEventEnvelope } from "../../../src/agent/runs";
import { useTalkMode, useTalkWindowEvents } from "../../../src/runs/talk";
import { hostedClient } from "../../../src/settings/hosted/hostedAccount";
import { voiceSettings } from "../../../src/settings/voice";
import { json, stubFetch, type FetchCall } from "../../support/fakeFetch";
import { FakeRecorder, installFakeMedia, type FakeMedia } from "../../support/fakeMedia";
import { sessionFor, vault } from "../../settings/vault";

vi.mock("../../../src/shell/secretStore", async () => ({
  secretStore: (await import("../../settings/vault")).vault.store,
}));

const plays = vi.hoisted(() => [] as { paused: boolean; end: () => void }[]);
vi.mock("../../../src/settings/voice/playAudio", () => ({
  playAudio: () => {
    let end = () => {};
    const play = { paused: false, end: () => end() };
    plays.push(play);
    return {
      done: new Promise<void>((resolve) => (end = resolve)),
      pause: () => {
        play.paused = true;
        end();
      },
    };
  },
}));

let media: FakeMedia;
let transcripts: (string | Response)[];
let calls: FetchCall[];
const spoken = () =>
  calls
    .filter((call) => call.url.endsWith("/voice/speak"))
    .map((call) => JSON.parse(String(call.init.body)).text);
const transcriptions = () => calls.filter((call) => call.url.endsWith("/voice/transcribe")).length;

beforeEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
  vault.reset();
  plays.length = 0;
  vi.spyOn(hostedClient.auth, "getSession").mockResolvedValue({
    data: { session: sessionFor("tok", 30) },
  } as never);
  setAgentConnection({ port: 6100, token: "agent-token" });
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "setTimeout", "clearTimeout", "Date"] });
  media = installFakeMedia();
  transcripts = [];
  calls = stubFetch((call) => {
    if (call.url.endsWith("/voice/speak"))
      return new Response(new Uint8Array(64), { headers: { "content-type": "audio/wav" } });
    const next = transcripts.shift() ?? "";
    return typeof next === "string" ? json({ text: next }) : next;
  });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const envelope = (seq: number, event: RunEvent): RunEventEnvelope => ({
  runId: "r1",
  seq,
  ts: 1000 + seq,
  event,
});

function talk(events: RunEventEnvelope[] = []) {
  const send = vi.fn(async (_text: string) => {});
  const hook = renderHook(({ list }) => useTalkMode(list, send), { initialProps: { list: events } });
  return { send, hook };
}

const run = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
async function level(value: number, ms: number) {
  media.amplitude = value / 4;
  await run(ms);
}
/** Loud for half a second, then quiet long enough to end the utterance. */
async function utterance() {
  await level(0.8, 500);
  await level(0, 1000);
}

async function started(hook: { result: { current: { toggle(): void; state: string } } }) {
  act(() => hook.result.current.toggle());
  await run(0);
  expect(hook.result.current.state).toBe("listening");
}

describe("useTalkMode", () => {
  test.each([
    ["ok", "ok"],
    ["  Make it red.  ", "Make it red."],
    ["a", null],
    ["?!", null],
    ["", null],
  ])("an utterance heard as %j sends %j", async (transcript, sent) => {
    transcripts = [transcript];
    const { send, hook } = talk();
    await started(hook);
    await utterance();
    expect(transcriptions()).toBe(1);
    expect(send.mock.calls).toEqual(sent === null ? [] : [[sent]]);
    expect(hook.result.current.heard).toBe(sent);
    expect(hook.result.current.state).toBe("listening");
  });

  test("the states go listening, hearing, sending and back to listening", async () => {
    let release = () => {};
    transcripts = ["hello there"];
    const send = vi.fn(() => new Promise<void>((resolve) => (release = resolve)));
    const hook = renderHook(() => useTalkMode([], send));
    await started(hook);
    await level(0.8, 300);
    expect(hook.result.current.state).toBe("hearing");
    await level(0, 1000);
    expect(hook.result.current.state).toBe("sending");
    act(() => release());
    await run(0);
    expect(hook.result.current.state).toBe("listening");
  });

  test("a quiet recording older than 3 s is thrown away and started anew", async () => {
    const { hook } = talk();
    await started(hook);
    await level(0, 2900);
    expect(FakeRecorder.all).toHaveLength(1);
    await level(0, 200);
    expect(FakeRecorder.all).toHaveLength(2);
    expect(FakeRecorder.all[0].state).toBe("inactive");
    expect(transcriptions()).toBe(0);
  });

  test("an utterance is cut and sent after 60 s", async () => {
    transcripts = ["a very long speech"];
    const { send, hook } = talk();
    await started(hook);
    await level(0.8, 59_900);
    expect(transcriptions()).toBe(0);
    await level(0.8, 200);
    expect(transcriptions()).toBe(1);
    expect(send).toHaveBeenCalledWith("a very long speech");
    expect(FakeRecorder.all).toHaveLength(2);
  });

  test("only events that arrive after the start are spoken, never the user's own words", async () => {
    const old = [envelope(1, { type: "text", text: "An old answer." })];
    const { hook } = talk(old);
    await started(hook);
    hook.rerender({
      list: [
        ...old,
        envelope(2, { type: "text", text: "**You:** make it red" }),
        envelope(3, { type: "text", text: "Done, it is **red** now." }),
        envelope(4, { type: "approval_required", name: "write" }),
      ],
    });
    await run(0);
    expect(hook.result.current.state).toBe("speaking");
    // The approval's line downloads while the answer plays.
    expect(spoken()).toEqual(["Done, it is red now.", "I need your OK before I go on. It's on the screen."]);
    expect(plays).toHaveLength(1);
    act(() => plays[0].end());
    await run(0);
    expect(plays).toHaveLength(2);
  });

  test("speech over a reply stops it only after 300 ms above the raised threshold", async () => {
    const { hook } = talk();
    await started(hook);
    hook.rerender({ list: [envelope(1, { type: "text", text: "A long answer." })] });
    await run(0);
    expect(plays).toHaveLength(1);
    await level(0.1, 500);
    expect(plays[0].paused).toBe(false);
    await level(0.8, 250);
    expect(plays[0].paused).toBe(false);
    await level(0.8, 100);
    expect(plays[0].paused).toBe(true);
    expect(hook.result.current.state).toBe("hearing");
  });

  test("a failed transcription shows its message and says it did not go through", async () => {
    transcripts = [new Response("bad gateway", { status: 502 })];
    const { send, hook } = talk();
    await started(hook);
    await utterance();
    expect(send).not.toHaveBeenCalled();
    expect(hook.result.current.error).toBe("Voice did not answer (502).");
    expect(spoken()).toEqual(["That did not go through. Voice did not answer (502)."]);
  });

  test("with replies not spoken, nothing is read", async () => {
    voiceSettings.set({ speakReplies: false });
    transcripts = [new Response("bad gateway", { status: 502 })];
    const { hook } = talk();
    await started(hook);
    hook.rerender({ list: [envelope(1, { type: "error", message: "boom" })] });
    await utterance();
    expect(spoken()).toEqual([]);
  });

  test("missing credentials keep talk mode off without asking for the microphone", async () => {
    voiceSettings.set({ provider: "elevenlabs" });
    const { hook } = talk();
    act(() => hook.result.current.toggle());
    await run(0);
    expect(hook.result.current.state).toBe("off");
    expect(hook.result.current.error).toBe("Add your ElevenLabs key under Settings, Voice.");
    expect(media.getUserMedia).not.toHaveBeenCalled();
  });

  test("stopping closes the microphone; an utterance already in transcription is still sent", async () => {
    let answer = (_response: Response) => {};
    transcripts = [];
    calls = stubFetch(() => new Promise<Response>((resolve) => (answer = resolve)));
    const { send, hook } = talk();
    await started(hook);
    await utterance();
    act(() => hook.result.current.stop());
    expect(hook.result.current.state).toBe("off");
    expect(hook.result.current.level).toBe(0);
    expect(media.tracksStopped).toBe(1);
    answer(json({ text: "after all" }));
    await run(0);
    expect(send).toHaveBeenCalledWith("after all");
    expect(hook.result.current.state).toBe("off");
  });
});

test("the panel toggles on the window event and announces each state, and once when shown", async () => {
  const states: unknown[] = [];
  const onState = (event: Event) => states.push((event as CustomEvent).detail);
  window.addEventListener("quillmoor-voice-state", onState);
  const { unmount } = renderHook(() => useTalkWindowEvents(useTalkMode([], async () => {})));
  expect(states).toEqual(["off"]);
  act(() => window.dispatchEvent(new Event("quillmoor-voice-toggle")));
  await run(0);
  act(() => window.dispatchEvent(new Event("quillmoor-voice-toggle")));
  await run(0);
  unmount();
  window.removeEventListener("quillmoor-voice-state", onState);
  expect(states).toEqual(["off", "listening", "off"]);
});
