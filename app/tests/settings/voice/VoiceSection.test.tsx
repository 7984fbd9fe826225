// The voice sample: one at a time, and none once the section is left.
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const fake = vi.hoisted(() => ({
  speak: vi.fn<(text: string, signal?: AbortSignal) => Promise<Blob>>(),
  played: [] as { pause: ReturnType<typeof vi.fn> }[],
}));
vi.mock("../../../src/settings/voice/voiceCalls", () => ({
  speak: fake.speak,
  listVoices: async () => [{ id: "v1", name: "Ada" }],
}));
vi.mock("../../../src/settings/voice/playAudio", () => ({
  playAudio: () => {
    const playing = { done: new Promise<void>(() => {}), pause: vi.fn() };
    fake.played.push(playing);
    return playing;
  },
}));
vi.mock("../../../src/hosted/useSession", () => ({ useSession: () => ({ access_token: "t" }) }));
vi.mock("../../../src/shell/secretStore", () => ({ secretStore: { get: async () => null } }));

const { VoiceSection } = await import("../../../src/settings/voice/VoiceSection");

beforeEach(() => {
  fake.played = [];
  fake.speak.mockReset();
  localStorage.clear();
});
afterEach(cleanup);

function show() {
  return render(
    <QueryClientProvider client={new QueryClient()}>
      <VoiceSection />
    </QueryClientProvider>,
  );
}

describe("the voice sample", () => {
  it("plays the sample and pauses it when the section is left", async () => {
    fake.speak.mockResolvedValue(new Blob(["audio"]));
    const view = show();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Hear it" })));
    expect(fake.speak.mock.calls[0][0]).toBe("This is how the agent will sound when it answers you.");
    expect(screen.getByRole("button", { name: "Playing" })).toBeTruthy();
    view.unmount();
    expect(fake.played.map((sample) => sample.pause.mock.calls.length)).toEqual([1]);
  });

  it("never plays a sample that arrives after the section was left, and says nothing of it", async () => {
    let arrive: (audio: Blob) => void = () => {};
    fake.speak.mockImplementation(() => new Promise((resolve) => (arrive = resolve)));
    const view = show();
    fireEvent.click(screen.getByRole("button", { name: "Hear it" }));
    const signal = fake.speak.mock.calls[0][1];
    view.unmount();
    expect(signal?.aborted).toBe(true);
    await act(async () => arrive(new Blob(["audio"])));
    expect(fake.played).toEqual([]);
  });
});
