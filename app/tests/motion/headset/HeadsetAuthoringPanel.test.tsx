import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

const motion = vi.hoisted(() => ({
  startHeadset: vi.fn(),
  syncHeadset: vi.fn(),
  stopHeadset: vi.fn(),
}));
vi.mock("../../../src/agent", () => ({ api: { motion } }));

import { HeadsetAuthoringPanel } from "../../../src/motion/editor/HeadsetAuthoringPanel";
import type { MotionPanelInfo } from "../../../src/motion/editor/motionBridge";

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

const session = { id: "s1", url: "http://127.0.0.1:7777/headset/abc", expiresAt: "2030-01-01T10:05:00Z" };
const state = { samples: [], shot: null, info: { frame: 3 } as MotionPanelInfo };

function mount(onIntent = vi.fn()) {
  return render(
    <HeadsetAuthoringPanel projectId="p1" path="film.motion.json" state={state} onIntent={onIntent} />,
  );
}

const button = (name: string) => screen.getByRole("button", { name });

describe("HeadsetAuthoringPanel", () => {
  it("shows the link, its QR code and expiry; Disconnect stops once and offers Connect again", async () => {
    motion.startHeadset.mockResolvedValue(session);
    motion.syncHeadset.mockResolvedValue([]);
    motion.stopHeadset.mockResolvedValue(undefined);
    mount();
    fireEvent.click(button("Connect headset"));
    const link = await screen.findByRole("link", { name: "Open headset editing link" });
    expect(link.getAttribute("href")).toBe(session.url);
    expect(link.getAttribute("target")).toBe("_blank");
    expect(link.getAttribute("rel")).toContain("noreferrer");
    const time = new Date(session.expiresAt).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });
    expect(screen.getByRole("status").textContent).toBe(`Editing link active until ${time}.`);
    const qr = screen.getByRole("img", { name: "QR code for this take's headset editing session" });
    expect(qr.getAttribute("src")).toMatch(/^data:image\/png;base64,/);
    expect(motion.syncHeadset).toHaveBeenCalledWith("p1", "s1", state);
    expect(motion.startHeadset).toHaveBeenCalledWith("p1", "film.motion.json");
    fireEvent.click(button("Disconnect headset editing"));
    expect(button("Connect headset")).toBeTruthy();
    expect(motion.stopHeadset.mock.calls).toEqual([["p1", "s1"]]);
  });

  it("stops a session that starts after the panel closed", async () => {
    let answer: (value: typeof session) => void = () => {};
    motion.startHeadset.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    motion.stopHeadset.mockResolvedValue(undefined);
    const view = mount();
    fireEvent.click(button("Connect headset"));
    expect((button("Connecting…") as HTMLButtonElement).disabled).toBe(true);
    view.unmount();
    await act(async () => answer(session));
    expect(motion.stopHeadset.mock.calls).toEqual([["p1", "s1"]]);
    expect(motion.syncHeadset).not.toHaveBeenCalled();
  });

  it("shows a failed connect's message and offers Connect again", async () => {
    motion.startHeadset.mockRejectedValue(new Error("Open the project first."));
    mount();
    fireEvent.click(button("Connect headset"));
    expect((await screen.findByRole("alert")).textContent).toBe("Open the project first.");
    expect(button("Connect headset")).toBeTruthy();
    expect(motion.stopHeadset).not.toHaveBeenCalled();
  });

  it("reads each intent of one answer against the editor as the intent before it left it", async () => {
    motion.startHeadset.mockResolvedValue(session);
    motion.syncHeadset.mockResolvedValueOnce([{ action: "key" }, { action: "key" }, { action: "save" }]);
    motion.syncHeadset.mockResolvedValue([]);
    const saves: number[] = [];
    // An editor whose handler reads its state as rendered, as the take editor's does.
    function Editor() {
      const [keys, setKeys] = useState(0);
      const onIntent = (intent: unknown) => {
        if ((intent as { action: string }).action === "key") setKeys(keys + 1);
        else saves.push(keys);
      };
      return (
        <HeadsetAuthoringPanel projectId="p1" path="film.motion.json" state={state} onIntent={onIntent} />
      );
    }
    render(<Editor />);
    fireEvent.click(button("Connect headset"));
    await waitFor(() => expect(saves).toEqual([2]));
  });

  it("hands the editor none of an answer's waiting intents once the session ended", async () => {
    motion.startHeadset.mockResolvedValue(session);
    motion.syncHeadset.mockResolvedValueOnce([{ action: "seek" }, { action: "key" }, { action: "save" }]);
    motion.syncHeadset.mockResolvedValue([]);
    motion.stopHeadset.mockResolvedValue(undefined);
    // The first intent's handling ends the session, as a disconnect at that moment would.
    const onIntent = vi.fn(() => button("Disconnect headset editing").click());
    mount(onIntent);
    fireEvent.click(button("Connect headset"));
    await waitFor(() => expect(motion.stopHeadset).toHaveBeenCalled());
    await act(async () => {});
    expect(onIntent).toHaveBeenCalledOnce();
  });
});
