import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CameraShotsPanel, type CameraShotsPanelProps } from "../../../src/motion/editor/CameraShotsPanel";
import { applyMotionEdit } from "../../../src/motion/edits";
import type { Interpolation, MotionShot } from "../../../src/motion/document";
import { validateMotionDocument } from "../../../src/motion/validate";
import { doc, movablePlayhead, shot } from "../fixtures";
import { TakeHost, takeStore } from "./editorHost";

afterEach(cleanup);

function mount({ frame = 10, ...over }: Partial<CameraShotsPanelProps> & { frame?: number } = {}) {
  const props: CameraShotsPanelProps = {
    document: doc({
      durationFrames: 100,
      shots: [shot("a", 0, 20, { name: "Wide" }), shot("b", 40, 41, { name: "Flash" })],
    }),
    playhead: movablePlayhead(frame),
    disabled: false,
    filmCamera: false,
    onFilmCamera: vi.fn(),
    cameraEdit: null,
    onCameraEdit: vi.fn(),
    onEdit: vi.fn(),
    onSeek: vi.fn(),
    onCapture: vi.fn(),
    ...over,
  };
  render(<CameraShotsPanel {...props} />);
  return props;
}

const button = (name: string | RegExp) => screen.getByRole("button", { name });

describe("CameraShotsPanel", () => {
  it.each([
    { frame: 10, enabled: false, why: "inside a shot" },
    { frame: 25, enabled: true, why: "between shots" },
  ])("offers a capture at the playhead only $why", ({ frame, enabled }) => {
    const props = mount({ frame });
    const capture = button(`Capture view at frame ${frame}`);
    expect(capture).toHaveProperty("disabled", !enabled);
    fireEvent.click(capture);
    expect(props.onCapture).toHaveBeenCalledTimes(enabled ? 1 : 0);
  });

  it("follows the playhead: its capture label, and the shot it covers as the one shown", () => {
    const playhead = movablePlayhead(25);
    mount({ playhead });
    expect(button("Capture view at frame 25")).toHaveProperty("disabled", false);
    expect(screen.queryByRole("spinbutton", { name: "In frame" })).toBeNull();
    playhead.move(10);
    expect(button("Capture view at frame 10")).toHaveProperty("disabled", true);
    expect(button("Wide 0–19").getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("textbox", { name: "Shot name" })).toHaveProperty("value", "Wide");
  });

  it("lists the shots with their frames; choosing one seeks to its start and ends a camera edit", () => {
    const props = mount({ cameraEdit: { id: "a", endpoint: "start", mode: "translate" } });
    expect(screen.getByRole("group", { name: "Shot sequence" }).textContent).toBe("Wide 0–19Flash 40–40");
    fireEvent.click(button("Flash 40–40"));
    expect(props.onSeek).toHaveBeenCalledWith(40);
    expect(props.onCameraEdit).toHaveBeenCalledWith(null);
  });

  it("offers neither an ending camera nor an ending view for a one-frame shot", () => {
    mount({ frame: 40 });
    expect(button("Edit ending camera")).toHaveProperty("disabled", true);
    expect(button("Capture ending view")).toHaveProperty("disabled", true);
  });

  it("starts editing the ending camera at the shot's last frame with the film camera off", () => {
    const props = mount({ filmCamera: true });
    fireEvent.click(button("Edit ending camera"));
    expect(props.onFilmCamera).toHaveBeenCalledWith(false);
    expect(props.onSeek).toHaveBeenCalledWith(19);
    expect(props.onCameraEdit).toHaveBeenCalledWith({ id: "a", endpoint: "end", mode: "translate" });
  });

  it("sends a named shot trimmed, and a changed out frame as the whole shot", () => {
    const props = mount();
    const name = screen.getByRole("textbox", { name: "Shot name" });
    fireEvent.change(name, { target: { value: "  Close  " } });
    fireEvent.blur(name);
    const out = screen.getByRole("spinbutton", { name: "Out frame (exclusive)" });
    fireEvent.change(out, { target: { value: "45" } });
    fireEvent.keyDown(out, { key: "Enter" });
    fireEvent.blur(out);
    expect(vi.mocked(props.onEdit).mock.calls.map(([edit]) => edit)).toEqual([
      { type: "shot", shot: { ...shot("a", 0, 20), name: "Close" } },
      { type: "shot", shot: { ...shot("a", 0, 45), name: "Wide" } },
    ]);
  });

  it("removes a move but keeps its easing, and removes the shot", () => {
    const moving = shot("a", 0, 20, {
      end: { position: [1, 1, 1], quaternion: [0, 0, 0, 1], fov: 30 },
      interpolation: "hold",
    });
    const props = mount({ document: doc({ shots: [moving] }) });
    fireEvent.click(button("Remove camera move"));
    fireEvent.click(button("Remove shot"));
    const { end: _end, ...still } = moving;
    expect(vi.mocked(props.onEdit).mock.calls.map(([edit]) => edit)).toEqual([
      { type: "shot", shot: still },
      { type: "remove-shot", id: "a" },
    ]);
  });

  it("takes a move out of Custom Bézier without its controls, so the take accepts it", () => {
    const document = doc({
      shots: [
        shot("a", 0, 20, {
          end: { position: [1, 1, 1], quaternion: [0, 0, 0, 1], fov: 30 },
          interpolation: "bezier",
          bezier: [0.1, 0.2, 0.3, 0.4],
        }),
      ],
    });
    const props = mount({ document });
    fireEvent.click(button("Camera movement easing"));
    fireEvent.change(screen.getByRole("combobox", { name: "Outgoing keyframe easing" }), {
      target: { value: "smooth" },
    });
    const [[edit]] = vi.mocked(props.onEdit).mock.calls;
    expect(edit).toMatchObject({ type: "shot", shot: { interpolation: "smooth" } });
    expect(edit).not.toHaveProperty("shot.bezier");
    expect(applyMotionEdit(document, edit).shots?.[0].interpolation).toBe("smooth");
  });

  const move: Partial<MotionShot> = { end: { position: [1, 1, 1], quaternion: [0, 0, 0, 1], fov: 30 } };
  const curved: Partial<MotionShot> = { interpolation: "bezier", bezier: [0.1, 0.2, 0.3, 0.4] };
  const easings: Record<string, Interpolation> = {
    Linear: "linear",
    Smooth: "smooth",
    Hold: "hold",
    "Custom Bézier": "bezier",
  };
  const pick = (choice: string) =>
    choice in easings
      ? fireEvent.change(screen.getByRole("combobox", { name: "Outgoing keyframe easing" }), {
          target: { value: easings[choice] },
        })
      : fireEvent.click(button(choice));
  it.each<{ from: string; over: Partial<MotionShot>; choice: string; easing: Partial<MotionShot> }>([
    { from: "Smooth", over: {}, choice: "Linear", easing: { interpolation: "linear" } },
    { from: "Smooth", over: {}, choice: "Hold", easing: { interpolation: "hold" } },
    { from: "Smooth", over: {}, choice: "Smooth", easing: {} },
    {
      from: "Smooth",
      over: {},
      choice: "Custom Bézier",
      easing: { interpolation: "bezier", bezier: [0.25, 0.1, 0.25, 1] },
    },
    {
      from: "Smooth",
      over: {},
      choice: "Ease in",
      easing: { interpolation: "bezier", bezier: [0.42, 0, 1, 1] },
    },
    { from: "Custom Bézier", over: curved, choice: "Linear", easing: { interpolation: "linear" } },
    { from: "Custom Bézier", over: curved, choice: "Smooth", easing: { interpolation: "smooth" } },
    { from: "Custom Bézier", over: curved, choice: "Hold", easing: { interpolation: "hold" } },
    {
      from: "Custom Bézier",
      over: curved,
      choice: "Ease out",
      easing: { interpolation: "bezier", bezier: [0, 0, 0.58, 1] },
    },
  ])("moves the camera with $choice chosen over $from, and the take keeps it", ({ over, choice, easing }) => {
    const store = takeStore(doc({ shots: [shot("a", 0, 21, { ...move, ...over })] }));
    render(
      <TakeHost store={store}>
        {(state) => (
          <CameraShotsPanel
            document={state.document}
            playhead={store}
            disabled={false}
            filmCamera={false}
            onFilmCamera={vi.fn()}
            cameraEdit={null}
            onCameraEdit={vi.fn()}
            onEdit={(edit) => store.dispatch({ type: "edit", edit })}
            onSeek={vi.fn()}
            onCapture={vi.fn()}
          />
        )}
      </TakeHost>,
    );
    fireEvent.click(button("Camera movement easing"));
    pick(choice);
    expect(screen.queryByRole("alert")).toBeNull();
    const saved = store.state().document;
    expect(saved.shots).toEqual([shot("a", 0, 21, { ...move, ...easing })]);
    // The take as saved reads back the same.
    expect(validateMotionDocument(JSON.parse(JSON.stringify(saved)))).toEqual(saved);
  });
});
