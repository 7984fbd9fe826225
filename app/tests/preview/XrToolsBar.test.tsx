import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MotionGlobalConfig } from "motion";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { XrToolsBar } from "../../src/preview/XrToolsBar";
import { messageFromFrame } from "../support/fromPreview";

const mocks = vi.hoisted(() => ({ writeFile: vi.fn(), writeFilePieces: vi.fn(), rawText: vi.fn() }));
vi.mock("../../src/agent", async (original) => ({
  ...(await original<typeof import("../../src/agent")>()),
  api: { projects: mocks, assets: mocks },
}));

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});
afterEach(() => {
  cleanup();
  mocks.writeFile.mockReset();
  mocks.writeFilePieces.mockReset();
  mocks.rawText.mockReset();
});

function setup(fixtures: string[] = [], withFrame = true, onSaved = () => {}) {
  const frameWindow = { postMessage: vi.fn() };
  const frame = {
    current: withFrame ? ({ contentWindow: frameWindow } as unknown as HTMLIFrameElement) : null,
  };
  const onToggleScene = vi.fn();
  const bar = (reloadCount: number) => (
    <XrToolsBar
      reloadCount={reloadCount}
      projectId="p1"
      project={undefined}
      frame={frame}
      fixtures={fixtures}
      onSaved={onSaved}
      sceneOpen={false}
      onToggleScene={onToggleScene}
    />
  );
  const { rerender } = render(bar(0));
  const reload = (reloadCount: number) => rerender(bar(reloadCount));
  const fromPreview = (data: Record<string, unknown>) => messageFromFrame(frameWindow, data);
  const sent = () =>
    frameWindow.postMessage.mock.calls.map(([message]) => message as Record<string, unknown>);
  return { fromPreview, sent, onToggleScene, reload };
}

const device = () => screen.queryByRole("combobox", { name: "Emulated headset" }) as HTMLSelectElement | null;
const room = () => screen.queryByRole("combobox", { name: "Room" }) as HTMLSelectElement | null;

describe("XrToolsBar", () => {
  it("offers no device or room until the preview reports them; ready without a device sends nothing", () => {
    const { fromPreview, sent } = setup();
    expect(device()).toBeNull();
    expect(room()).toBeNull();
    fromPreview({ op: "ready" });
    fromPreview({ op: "ready", device: 3 });
    fromPreview({ op: "room" });
    expect(device()).toBeNull();
    expect(room()).toBeNull();
    expect(sent()).toEqual([]);
  });

  it("shows the reported device and sends voice-button; a change waits for the next ready", () => {
    const { fromPreview, sent } = setup();
    fromPreview({ op: "ready", device: "quest3" });
    expect(device()!.value).toBe("quest3");
    expect(sent()).toEqual([{ type: "quillmoor-xr", op: "voice-button", enabled: false }]);
    fireEvent.change(device()!, { target: { value: "glasses" } });
    expect(sent().at(-1)).toEqual({ type: "quillmoor-xr", op: "device", device: "glasses" });
    expect(device()!.value).toBe("quest3");
    fromPreview({ op: "ready", device: "glasses" });
    expect(device()!.value).toBe("glasses");
  });

  it("follows the reported room; a change sends room and waits for the answer", () => {
    const { fromPreview, sent } = setup();
    fromPreview({ op: "room", room: "living_room" });
    expect([...room()!.options].map((option) => option.text)).toEqual([
      "living room",
      "meeting room",
      "music room",
      "office large",
      "office small",
    ]);
    fireEvent.change(room()!, { target: { value: "music_room" } });
    expect(sent().at(-1)).toEqual({ type: "quillmoor-xr", op: "room", room: "music_room" });
    expect(room()!.value).toBe("living_room");
    fromPreview({ op: "room", room: "music_room" });
    expect(room()!.value).toBe("music_room");
  });

  it("records: Stop & save, choices disabled, an error ends it with its message or 'error'", async () => {
    const { fromPreview, sent } = setup(["tests/xr/walk.xrrec.json"]);
    fromPreview({ op: "ready", device: "quest3" });
    fromPreview({ op: "room", room: "office_small" });
    fireEvent.click(screen.getByRole("button", { name: "Record" }));
    expect(sent().at(-1)).toEqual({ type: "quillmoor-xr", op: "record" });
    expect(device()!.disabled && room()!.disabled).toBe(true);
    expect((screen.getByRole("combobox", { name: "Replay fixture" }) as HTMLSelectElement).disabled).toBe(
      true,
    );
    // A `recording` without its recording is ignored.
    fromPreview({ op: "recording" });
    fireEvent.click(screen.getByRole("button", { name: "Stop & save" }));
    expect(sent().at(-1)).toEqual({ type: "quillmoor-xr", op: "stop" });
    fromPreview({ op: "error" });
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("error"));
    expect(screen.getByRole("button", { name: "Record" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Record" }));
    fromPreview({ op: "error", message: "Enter VR first" });
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("Enter VR first"));
    expect(device()!.disabled).toBe(false);
  });

  it("lists fixtures without their folder; a chosen one replays and its answer is compared", async () => {
    const fixture = {
      mode: "immersive-vr",
      room: "music_room",
      scene: [{ type: "mesh", name: "Cube", position: [0, 1, 0] }],
      iwer: { frames: [{ t: 0 }] },
    };
    mocks.rawText.mockResolvedValue(JSON.stringify(fixture));
    const { fromPreview, sent } = setup(["tests/xr/a.xrrec.json", "tests/xr/deep/b.xrrec.json"]);
    fromPreview({ op: "room", room: "office_small" });
    const choice = screen.getByRole("combobox", { name: "Replay fixture" }) as HTMLSelectElement;
    expect([...choice.options].map((option) => option.text)).toEqual([
      "replay fixture…",
      "a.xrrec.json",
      "deep/b.xrrec.json",
    ]);
    await act(async () => {
      fireEvent.change(choice, { target: { value: "tests/xr/a.xrrec.json" } });
    });
    expect(choice.value).toBe("");
    expect(mocks.rawText).toHaveBeenCalledWith("p1", "tests/xr/a.xrrec.json");
    expect(sent().at(-1)).toEqual({
      type: "quillmoor-xr",
      op: "replay",
      recording: { frames: [{ t: 0 }] },
      options: { mode: "immersive-vr", room: "music_room" },
    });
    expect(screen.getByRole("status").textContent).toBe("replaying a.xrrec.json");
    // The recording's room, in which the preview replays.
    expect(screen.getByRole("combobox", { name: "Room" })).toHaveProperty("value", "music_room");
    expect((screen.getByRole("button", { name: "Record" }) as HTMLButtonElement).disabled).toBe(true);
    fromPreview({ op: "replayed", scene: [{ type: "mesh", name: "Cube", position: [0, 2, 0] }] });
    await waitFor(() =>
      expect(screen.getByRole("status").textContent).toBe("✗ moved mesh#Cube 0,1,0 → 0,2,0"),
    );
    expect((screen.getByRole("button", { name: "Record" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("is busy from the choice of a fixture: nothing records while the file is read", async () => {
    let read: (text: string) => void = () => {};
    mocks.rawText.mockReturnValue(new Promise((resolve) => (read = resolve)));
    const { sent } = setup(["tests/xr/a.xrrec.json"]);
    const choice = screen.getByRole("combobox", { name: "Replay fixture" }) as HTMLSelectElement;
    fireEvent.change(choice, { target: { value: "tests/xr/a.xrrec.json" } });
    const recordButton = screen.getByRole("button", { name: "Record" }) as HTMLButtonElement;
    expect([recordButton.disabled, choice.disabled]).toEqual([true, true]);
    fireEvent.click(recordButton);
    await act(async () => read('{"iwer":{"frames":[{"t":0}]}}'));
    expect(sent().map((message) => message.op)).toEqual(["replay"]);
    expect(screen.getByRole("status").textContent).toBe("replaying a.xrrec.json");
  });

  it("is free again when the chosen fixture is refused", async () => {
    mocks.rawText.mockRejectedValue(new Error("gone"));
    setup(["tests/xr/a.xrrec.json"]);
    await act(async () => {
      fireEvent.change(screen.getByRole("combobox", { name: "Replay fixture" }), {
        target: { value: "tests/xr/a.xrrec.json" },
      });
    });
    expect((screen.getByRole("button", { name: "Record" }) as HTMLButtonElement).disabled).toBe(false);
  });

  const fileText = '{"mode":"immersive-vr","iwer":{"frames":[{"t":0}]},"scene":null}';
  it.each([
    ["no ready", [], { recording: { frames: [{ t: 0 }] } }],
    ["tools that do not read text", [{ device: "quest3" }], { recording: { frames: [{ t: 0 }] } }],
    [
      "tools that read text",
      [{ device: "quest3", textReplay: true }],
      { recordingText: '{"frames":[{"t":0}]}' },
    ],
    [
      "text-reading tools replaced by older ones",
      [{ device: "quest3", textReplay: true }, { device: "quest3" }],
      { recording: { frames: [{ t: 0 }] } },
    ],
    [
      "a ready whose flag is no boolean",
      [{ device: "quest3", textReplay: "yes" }],
      { recording: { frames: [{ t: 0 }] } },
    ],
    [
      "an unknown device that reads text",
      [{ device: "glassesX", textReplay: true }],
      { recordingText: '{"frames":[{"t":0}]}' },
    ],
  ])("after %s the replay sends the recording as the preview reads it", async (_case, readies, recording) => {
    mocks.rawText.mockResolvedValue(fileText);
    const { fromPreview, sent } = setup(["tests/xr/a.xrrec.json"]);
    for (const ready of readies) fromPreview({ op: "ready", ...ready });
    await act(async () => {
      fireEvent.change(screen.getByRole("combobox", { name: "Replay fixture" }), {
        target: { value: "tests/xr/a.xrrec.json" },
      });
    });
    expect(sent().at(-1)).toEqual({
      type: "quillmoor-xr",
      op: "replay",
      ...recording,
      options: { mode: "immersive-vr" },
    });
  });

  it("an empty fixture sends nothing and stays idle", async () => {
    mocks.rawText.mockResolvedValue('{"iwer":{"frames":[]}}');
    const { sent } = setup(["tests/xr/e.xrrec.json"]);
    await act(async () => {
      fireEvent.change(screen.getByRole("combobox", { name: "Replay fixture" }), {
        target: { value: "tests/xr/e.xrrec.json" },
      });
    });
    expect(screen.getByRole("status").textContent).toBe(
      "e.xrrec.json is an empty recording (nothing was captured). Delete the file, or record it again after entering AR/VR.",
    );
    expect(sent()).toEqual([]);
    expect((screen.getByRole("button", { name: "Record" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it.each<[string, () => Record<string, unknown>]>([
    [
      "a recording holding a cycle",
      () => {
        const recording: Record<string, unknown> = { frames: [] };
        recording.self = recording;
        return { recording };
      },
    ],
    ["a recording holding a BigInt", () => ({ recording: { frames: [{ t: 1n }] } })],
    ["a scene holding a BigInt", () => ({ recording: { frames: [] }, scene: [{ id: 1n }] })],
  ])("%s ends the recording with a message and writes nothing", async (_case, answer) => {
    const { fromPreview } = setup();
    fireEvent.click(screen.getByRole("button", { name: "Record" }));
    fromPreview({ op: "recording", ...answer() });
    await waitFor(() =>
      expect(screen.getByRole("status").textContent).toMatch(
        /^could not save tests\/xr\/.+: the recording is not JSON$/,
      ),
    );
    expect(screen.getByRole("button", { name: "Record" })).toBeTruthy();
    expect(mocks.writeFile).not.toHaveBeenCalled();
  });

  it("saves a recording and reports it; a failed write also ends the recording", async () => {
    const onSaved = vi.fn();
    mocks.writeFile.mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error("disk full"));
    const { fromPreview } = setup([], true, onSaved);
    fireEvent.click(screen.getByRole("button", { name: "Record" }));
    fromPreview({ op: "recording", recording: { frames: [1, 2] }, frames: 2 });
    await waitFor(() =>
      expect(screen.getByRole("status").textContent).toMatch(/^saved tests\/xr\/.+ \(2 frames\)$/),
    );
    expect(onSaved).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Record" }));
    fromPreview({ op: "recording", recording: { frames: [1] } });
    await waitFor(() =>
      expect(screen.getByRole("status").textContent).toMatch(/^could not save tests\/xr\/.+: disk full$/),
    );
    expect(screen.getByRole("button", { name: "Record" })).toBeTruthy();
    expect(onSaved).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["no ready", [], {}],
    ["tools that do not send text", [{ device: "quest3", textReplay: true }], {}],
    ["tools that send text", [{ device: "quest3", textRecording: true }], { asText: true }],
    [
      "text-sending tools replaced by older ones",
      [{ device: "quest3", textRecording: true }, { device: "quest3" }],
      {},
    ],
    ["a ready whose flag is no boolean", [{ device: "quest3", textRecording: "yes" }], {}],
    [
      "tools that send bytes",
      [{ device: "quest3", textRecording: true, bytesRecording: true }],
      { asBytes: true },
    ],
    [
      "byte-sending tools replaced by text-sending ones",
      [
        { device: "quest3", textRecording: true, bytesRecording: true },
        { device: "quest3", textRecording: true },
      ],
      { asText: true },
    ],
  ])("after %s Record asks for the recording as the preview sends it", (_case, readies, asked) => {
    const { fromPreview, sent } = setup();
    for (const ready of readies) fromPreview({ op: "ready", ...ready });
    fireEvent.click(screen.getByRole("button", { name: "Record" }));
    expect(sent().at(-1)).toEqual({ type: "quillmoor-xr", op: "record", ...asked });
  });

  it("saves a recording sent as text with the recording's own text", async () => {
    const onSaved = vi.fn();
    mocks.writeFile.mockResolvedValue(undefined);
    const { fromPreview } = setup([], true, onSaved);
    fromPreview({ op: "ready", device: "quest3", textRecording: true });
    fireEvent.click(screen.getByRole("button", { name: "Record" }));
    fromPreview({ op: "recording", recordingText: '{"version":1,"frames":[{"t":0.10}]}', frames: 1 });
    await waitFor(() =>
      expect(screen.getByRole("status").textContent).toMatch(/^saved tests\/xr\/.+ \(1 frames\)$/),
    );
    expect(mocks.writeFile.mock.calls[0][2]).toMatch(/,"iwer":\{"version":1,"frames":\[\{"t":0\.10\}\]\}\}$/);
    expect(onSaved).toHaveBeenCalledTimes(1);
  });

  it("saves a recording sent as bytes with those bytes", async () => {
    mocks.writeFilePieces.mockResolvedValue(undefined);
    const { fromPreview } = setup([], true, vi.fn());
    fromPreview({ op: "ready", device: "quest3", textRecording: true, bytesRecording: true });
    fireEvent.click(screen.getByRole("button", { name: "Record" }));
    const recordingBytes = new TextEncoder().encode('{"version":1,"frames":[{"t":0.10}]}');
    fromPreview({ op: "recording", recordingBytes, frames: 1 });
    await waitFor(() =>
      expect(screen.getByRole("status").textContent).toMatch(/^saved tests\/xr\/.+ \(1 frames\)$/),
    );
    expect(mocks.writeFilePieces.mock.calls[0][2][1]).toBe(recordingBytes);
    expect(mocks.writeFile).not.toHaveBeenCalled();
  });

  it("has no fixture choice without fixtures", () => {
    setup();
    expect(screen.queryByRole("combobox", { name: "Replay fixture" })).toBeNull();
  });

  it("relays talk both ways; a voice state without a frame sends nothing and throws nothing", () => {
    const { fromPreview, sent } = setup();
    const toggles = vi.fn();
    window.addEventListener("quillmoor-voice-toggle", toggles);
    fromPreview({ op: "voice-toggle" });
    expect(toggles).toHaveBeenCalledTimes(1);
    window.removeEventListener("quillmoor-voice-toggle", toggles);
    window.dispatchEvent(new CustomEvent("quillmoor-voice-state", { detail: "listening" }));
    expect(sent().at(-1)).toEqual({ type: "quillmoor-xr", op: "voice-state", state: "listening" });
    cleanup();
    setup([], false);
    expect(() =>
      window.dispatchEvent(new CustomEvent("quillmoor-voice-state", { detail: "off" })),
    ).not.toThrow();
  });

  it("the Scene toggle calls its callback", () => {
    const { onToggleScene } = setup();
    fireEvent.click(screen.getByRole("button", { name: "Scene" }));
    expect(onToggleScene).toHaveBeenCalledTimes(1);
  });

  it("a reload of the preview forgets what that load reported but keeps the Headset button", () => {
    const { fromPreview, reload } = setup();
    fromPreview({ op: "ready", device: "quest3" });
    fireEvent.click(screen.getByRole("button", { name: "Record" }));
    expect(screen.getByRole("button", { name: "Stop & save" })).toBeTruthy();
    const headset = screen.getByRole("button", { name: "Headset" });
    reload(1);
    expect(device()).toBeNull();
    expect(screen.getByRole("button", { name: "Record" })).toBeTruthy();
    // The same element: its open panel, with a share or a scan in it, is not made again.
    expect(screen.getByRole("button", { name: "Headset" })).toBe(headset);
  });
});
