import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { setAgentConnection } from "../../../src/agent";
import { hostedClient } from "../../../src/settings/hosted/hostedAccount";
import { useDictation, voiceSettings } from "../../../src/settings/voice";
import { json, stubFetch } from "../../support/fakeFetch";
import { FakeRecorder, installFakeMedia, type FakeMedia } from "../../support/fakeMedia";
import { sessionFor, vault } from "../vault";

vi.mock("../../../src/shell/secretStore", async () => ({
  secretStore: (await import("../vault")).vault.store,
}));

let media: FakeMedia;

beforeEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
  vault.reset();
  vi.spyOn(hostedClient.auth, "getSession").mockResolvedValue({
    data: { session: sessionFor("tok", 30) },
  } as never);
  setAgentConnection({ port: 6100, token: "agent-token" });
  vi.useFakeTimers({
    toFake: ["setTimeout", "clearTimeout", "Date", "requestAnimationFrame", "cancelAnimationFrame"],
  });
  media = installFakeMedia();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

async function listenFor(
  ms: number,
  bytes: number,
  answer: () => Response = () => json({ text: "make it blue" }),
) {
  const calls = stubFetch(answer);
  const onText = vi.fn();
  const hook = renderHook(() => useDictation(onText));
  await act(() => hook.result.current.start());
  expect(hook.result.current.state).toBe("listening");
  act(() => vi.advanceTimersByTime(ms));
  FakeRecorder.all[0].finalBytes = bytes;
  await act(() => hook.result.current.stop());
  return { calls, onText, hook };
}

describe("useDictation", () => {
  test.each([
    [399, 5000, false],
    [1000, 999, false],
    [400, 1000, true],
  ])("a take of %i ms and %i bytes is sent: %s", async (ms, bytes, sent) => {
    const { calls, onText, hook } = await listenFor(ms, bytes);
    expect(calls.length).toBe(sent ? 1 : 0);
    expect(onText.mock.calls).toEqual(sent ? [["make it blue"]] : []);
    expect(hook.result.current.state).toBe("idle");
    expect(hook.result.current.error).toBeNull();
    expect(media.tracksStopped).toBe(1);
  });

  test("the level follows the microphone every frame and drops to 0 at the end", async () => {
    stubFetch(() => json({ text: "x" }));
    const { result } = renderHook(() => useDictation(() => {}));
    await act(() => result.current.start());
    media.amplitude = 0.1;
    act(() => vi.advanceTimersByTime(50));
    expect(result.current.level).toBeCloseTo(0.4, 5);
    act(() => result.current.cancel());
    expect(result.current.level).toBe(0);
    expect(result.current.state).toBe("idle");
  });

  test("ElevenLabs without a key fails before the microphone is asked for", async () => {
    voiceSettings.set({ provider: "elevenlabs" });
    const { result } = renderHook(() => useDictation(() => {}));
    await act(() => result.current.start());
    expect(result.current.error).toBe("Add your ElevenLabs key under Settings, Voice.");
    expect(result.current.state).toBe("idle");
    expect(media.getUserMedia).not.toHaveBeenCalled();
  });

  test("a refused microphone shows its text", async () => {
    media.getUserMedia.mockRejectedValue(new DOMException("no", "NotAllowedError"));
    const { result } = renderHook(() => useDictation(() => {}));
    await act(() => result.current.start());
    expect(result.current.error).toMatch(/^Quillmoor may not use the microphone/);
    expect(result.current.state).toBe("idle");
  });

  test.each([
    [
      "an empty text",
      () => json({ text: "  " }),
      "Nothing was heard. Try again a little closer to the microphone.",
    ],
    ["a failed call", () => new Response("bad gateway", { status: 502 }), "Voice did not answer (502)."],
  ])("%s sets the error and hands nothing on", async (_name, answer, message) => {
    const { onText, hook } = await listenFor(1000, 4000, answer);
    expect(onText).not.toHaveBeenCalled();
    expect(hook.result.current.error).toBe(message);
    act(() => hook.result.current.clearError());
    expect(hook.result.current.error).toBeNull();
  });

  test("a recorder that stopped by itself (microphone gone) still ends the take", async () => {
    const calls = stubFetch(() => json({ text: "still here" }));
    const onText = vi.fn();
    const { result } = renderHook(() => useDictation(onText));
    await act(() => result.current.start());
    act(() => vi.advanceTimersByTime(800));
    FakeRecorder.all[0].endByItself();
    await act(() => result.current.stop());
    expect(calls).toHaveLength(1);
    expect(onText).toHaveBeenCalledWith("still here");
    expect(result.current.state).toBe("idle");
  });

  test("a second start while listening is ignored, and going away closes the microphone", async () => {
    const { result, unmount } = renderHook(() => useDictation(() => {}));
    await act(() => result.current.start());
    await act(() => result.current.start());
    expect(media.getUserMedia).toHaveBeenCalledTimes(1);
    unmount();
    expect(media.tracksStopped).toBe(1);
    expect(FakeRecorder.all[0].state).toBe("inactive");
  });
});
