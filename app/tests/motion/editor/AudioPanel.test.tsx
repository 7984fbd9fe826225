import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../../src/agent";
import type { MotionDocument } from "../../../src/motion/document";
import { AudioPanel } from "../../../src/motion/editor/AudioPanel";
import { constantBuffer } from "../audio/fakeAudio";
import { clip, doc, movablePlayhead } from "../fixtures";

vi.mock("../../../src/agent", () => ({
  api: { assets: { list: vi.fn(), rawBytes: vi.fn(), add: vi.fn() } },
}));
vi.mock("../../../src/agent/connection", () => ({ isDesktopApp: () => false }));
vi.mock("../../../src/runs/projectMemory", () => ({ ConnectedServicesPicker: () => null }));

const assets = vi.mocked(api.assets);
let pending: (() => void)[] = [];
let decodes = 0;
const release = () => pending.splice(0).forEach((resolve) => resolve());

/**
 * Decodes every file as 5 seconds of silence, once the test lets it. A closed context refuses: a
 * decode that an earlier test's panel asked for on its way out must not count in the next test.
 */
class FakeAudioContext {
  currentTime = 0;
  destination = {};
  sampleRate = 48000;
  private closed = false;
  decodeAudioData = () =>
    this.closed
      ? Promise.reject(new Error("the context is closed"))
      : new Promise<AudioBuffer>((resolve) => {
          decodes += 1;
          pending.push(() => resolve(constantBuffer(48000, 5, 0)));
        });
  close = async () => {
    this.closed = true;
  };
  resume = async () => {};
}

beforeEach(() => {
  vi.stubGlobal("AudioContext", FakeAudioContext);
  assets.list.mockResolvedValue({
    assets: [
      { path: "sounds/theme.mp3", kind: "audio", bytes: 10, modified: 1 },
      { path: "models/box.glb", kind: "model", bytes: 10, modified: 1 },
    ],
    folders: { model: "models", image: "images", audio: "sounds" },
  });
  assets.rawBytes.mockImplementation(async () => new TextEncoder().encode("mp3"));
});

afterEach(() => {
  cleanup();
  pending = [];
  decodes = 0;
  vi.unstubAllGlobals();
  vi.clearAllMocks();
});

function mount(document: MotionDocument, frame = 140) {
  const onEdit = vi.fn();
  const playhead = movablePlayhead(frame);
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const ui = (take: MotionDocument, locked = false) => (
    <QueryClientProvider client={client}>
      <AudioPanel
        projectId="p1"
        document={take}
        playhead={playhead}
        playing={false}
        locked={locked}
        onEdit={onEdit}
        onError={vi.fn()}
      />
    </QueryClientProvider>
  );
  const view = render(ui(document));
  return {
    onEdit,
    playhead,
    rerender: (take: MotionDocument, locked?: boolean) => view.rerender(ui(take, locked)),
  };
}

async function chooseAndAdd() {
  const select = screen.getByRole("combobox", { name: "Project audio file" });
  await screen.findByRole("option", { name: "sounds/theme.mp3" });
  expect(screen.queryByRole("option", { name: "models/box.glb" })).toBeNull();
  fireEvent.change(select, { target: { value: "sounds/theme.mp3" } });
  fireEvent.click(screen.getByRole("button", { name: "Add at playhead" }));
  expect(await screen.findByRole("button", { name: "Reading audio…" })).toHaveProperty("disabled", true);
  await waitFor(() => expect(pending).toHaveLength(1));
}

describe("AudioPanel", () => {
  it("adds a clip at the playhead for as long as the take allows, reading within the budget", async () => {
    const { onEdit } = mount(doc({ durationFrames: 150 }));
    expect(screen.getByText(/Add music, narration or sound effects/)).toBeTruthy();
    await chooseAndAdd();
    await act(async () => release());
    await waitFor(() => expect(onEdit).toHaveBeenCalledTimes(1));
    expect(onEdit.mock.calls[0][0]).toMatchObject({
      type: "audio",
      clip: { name: "theme.mp3", source: "sounds/theme.mp3", startFrame: 140, durationFrames: 10 },
    });
    expect(assets.rawBytes).toHaveBeenCalledWith("p1", "sounds/theme.mp3", undefined, 33554432);
  });

  it("shows the added clip's waveform from the decode that measured it, without decoding the file again", async () => {
    const take = doc({ durationFrames: 150 });
    const { onEdit, rerender } = mount(take);
    await chooseAndAdd();
    await act(async () => release());
    await waitFor(() => expect(onEdit).toHaveBeenCalledTimes(1));
    rerender({ ...take, audio: [onEdit.mock.calls[0][0].clip] });
    expect(await screen.findByRole("img", { name: "Waveform of theme.mp3" })).toBeTruthy();
    expect(pending).toHaveLength(0);
    expect(decodes).toBe(1);
    // The panel reads the file again: a file changed meanwhile would be decoded anew.
    expect(assets.rawBytes).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["the take was edited", (take: MotionDocument) => [{ ...take }, false] as const],
    ["editing was locked", (take: MotionDocument) => [take, true] as const],
  ])("adds nothing when %s while the file was read", async (_name, change) => {
    const take = doc({ durationFrames: 150 });
    const { onEdit, rerender } = mount(take);
    await chooseAndAdd();
    const [next, locked] = change(take);
    rerender(next, locked);
    await act(async () => release());
    expect(
      await screen.findByText(
        "The take changed while audio was loading. Add the clip again when editing is available.",
      ),
    ).toBeTruthy();
    expect(onEdit).not.toHaveBeenCalled();
  });

  it("sends each clip change as one whole clip", async () => {
    const theme = clip("theme", { durationFrames: 60 });
    const { onEdit } = mount(doc({ durationFrames: 150, audio: [theme] }), 0);
    fireEvent.click(screen.getByRole("button", { name: "Mute theme" }));
    const volume = screen.getByRole("spinbutton", { name: "theme Volume" });
    fireEvent.change(volume, { target: { value: "0.5" } });
    fireEvent.blur(volume);
    fireEvent.click(screen.getByRole("button", { name: "Remove theme" }));
    expect(onEdit.mock.calls.map(([edit]) => edit)).toEqual([
      { type: "audio", clip: { ...theme, muted: true } },
      { type: "audio", clip: { ...theme, gain: 0.5 } },
      { type: "remove-audio", id: "theme" },
    ]);
    expect(screen.getByText("Loading waveform…")).toBeTruthy();
    await waitFor(() => expect(pending).toHaveLength(1));
    await act(async () => release());
    expect(await screen.findByRole("img", { name: "Waveform of theme" })).toBeTruthy();
  });
  it("moves each clip's playhead mark with the playhead", () => {
    const theme = clip("theme", { durationFrames: 60 });
    const { playhead } = mount(doc({ durationFrames: 201, audio: [theme] }), 0);
    const mark = () =>
      screen.getByRole("img", { name: "Audio position, frames 0 to 59" }).lastElementChild as HTMLElement;
    expect(mark().style.left).toBe("0%");
    playhead.move(201);
    expect(mark().style.left).toBe("100%");
  });

  it("adds a clip at the frame the playhead has reached", async () => {
    const { onEdit, playhead } = mount(doc({ durationFrames: 150 }));
    playhead.move(20);
    await chooseAndAdd();
    await act(async () => release());
    await waitFor(() => expect(onEdit).toHaveBeenCalledTimes(1));
    expect(onEdit.mock.calls[0][0]).toMatchObject({ clip: { startFrame: 20, durationFrames: 130 } });
  });
});
