import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { MotionKey } from "../../src/motion/document";
import { EasingEditor } from "../../src/motion/EasingEditor";
import { renderWithKey } from "./keyState";

afterEach(cleanup);

const bezierKey: MotionKey = {
  frame: 4,
  value: [0, 0, 0],
  interpolation: "bezier",
  bezier: [0.2, 0.3, 0.4, 0.9],
};
const linearKey: MotionKey = { frame: 4, value: 0.5, interpolation: "linear" };

function setup(initial: MotionKey, bounded?: boolean) {
  return renderWithKey(initial, (value, onChange) => (
    <EasingEditor value={value} bounded={bounded} onChange={onChange} />
  ));
}

const field = (name: string) => screen.getByRole("spinbutton", { name });
const handle = (n: number) => screen.getByRole("slider", { name: new RegExp(`^Easing handle ${n}:`) });

describe("EasingEditor", () => {
  it("switches interpolation, dropping or adding the controls", () => {
    const onChange = setup(bezierKey);
    expect(screen.getByRole("region", { name: "Keyframe easing" })).toBeTruthy();
    fireEvent.change(screen.getByRole("combobox", { name: "Outgoing keyframe easing" }), {
      target: { value: "smooth" },
    });
    expect(onChange).toHaveBeenLastCalledWith({ frame: 4, value: [0, 0, 0], interpolation: "smooth" });
    expect(screen.queryByRole("group", { name: "Custom easing handles" })).toBeNull();
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "bezier" } });
    // The key no longer has controls, so the curve starts again from the default handles.
    expect(onChange).toHaveBeenLastCalledWith({ ...bezierKey, bezier: [0.25, 0.1, 0.25, 1] });
  });

  it("starts a key without controls from the default handles", () => {
    const onChange = setup(linearKey);
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "bezier" } });
    expect(onChange).toHaveBeenLastCalledWith({
      ...linearKey,
      interpolation: "bezier",
      bezier: [0.25, 0.1, 0.25, 1],
    });
    expect(handle(1).getAttribute("aria-label")).toBe("Easing handle 1: time 0.25, value 0.10");
    expect(handle(2).getAttribute("aria-label")).toBe("Easing handle 2: time 0.25, value 1.00");
    expect(screen.getByText("Start")).toBeTruthy();
    expect(screen.getByText("Next key")).toBeTruthy();
  });

  it.each([
    [false, "Time handles must be 0–1; value handles must be -4–4."],
    [true, "Time handles must be 0–1; value handles must be 0–1."],
  ])("refuses a time handle of 1.5 (bounded: %s) and keeps the old curve", (bounded, message) => {
    const onChange = setup(bezierKey, bounded);
    fireEvent.change(field("X1"), { target: { value: "1.5" } });
    fireEvent.blur(field("X1"));
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(onChange).not.toHaveBeenCalled();
  });

  it("refuses an overshooting value handle only when bounded", () => {
    const free = setup(bezierKey);
    fireEvent.change(field("Y2"), { target: { value: "1.5" } });
    fireEvent.keyDown(field("Y2"), { key: "Enter" });
    fireEvent.blur(field("Y2"));
    expect(free).toHaveBeenLastCalledWith({ ...bezierKey, bezier: [0.2, 0.3, 0.4, 1.5] });
    cleanup();
    const bounded = setup(bezierKey, true);
    fireEvent.change(field("Y2"), { target: { value: "1.5" } });
    fireEvent.blur(field("Y2"));
    expect(bounded).not.toHaveBeenCalled();
  });

  it("commits a typed handle when the field is left, and shows handles to four decimals", () => {
    const onChange = setup({ ...bezierKey, bezier: [0.123456, 0.3, 0.4, 0.9] });
    expect((field("X1") as HTMLInputElement).value).toBe("0.1235");
    fireEvent.change(field("X2"), { target: { value: "0.75" } });
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.blur(field("X2"));
    expect(onChange).toHaveBeenLastCalledWith({ ...bezierKey, bezier: [0.123456, 0.3, 0.75, 0.9] });
    fireEvent.blur(field("X2"));
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it("moves a focused handle with the arrow keys and commits at once", () => {
    const onChange = setup(bezierKey);
    fireEvent.keyDown(handle(1), { key: "ArrowRight" });
    expect(onChange).toHaveBeenLastCalledWith({ ...bezierKey, bezier: [0.21, 0.3, 0.4, 0.9] });
    fireEvent.keyDown(handle(2), { key: "ArrowDown", shiftKey: true });
    expect(onChange.mock.lastCall![0].bezier![3]).toBe(0.8);
    fireEvent.keyDown(handle(2), { key: "ArrowRight", shiftKey: true });
    fireEvent.keyDown(handle(2), { key: "ArrowRight", shiftKey: true });
    fireEvent.keyDown(handle(2), { key: "ArrowRight", shiftKey: true });
    fireEvent.keyDown(handle(2), { key: "ArrowRight", shiftKey: true });
    expect(onChange.mock.lastCall![0].bezier![2]).toBe(0.8);
    fireEvent.keyDown(handle(2), { key: "ArrowRight", shiftKey: true });
    fireEvent.keyDown(handle(2), { key: "ArrowRight", shiftKey: true });
    expect(onChange.mock.lastCall![0].bezier![2]).toBe(1);
  });

  it("applies a preset whatever the current interpolation", () => {
    const onChange = setup({ frame: 0, value: true, interpolation: "hold" });
    fireEvent.click(screen.getByRole("button", { name: "Ease in/out" }));
    expect(onChange).toHaveBeenLastCalledWith({
      frame: 0,
      value: true,
      interpolation: "bezier",
      bezier: [0.42, 0, 0.58, 1],
    });
    fireEvent.click(screen.getByRole("button", { name: "Ease in/out" }));
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  describe("dragging", () => {
    // The graph drawn at twice its size: one canvas unit is two pixels.
    function layOut() {
      const svg = screen.getByRole("group", { name: "Custom easing handles" });
      svg.getBoundingClientRect = () =>
        ({
          left: 100,
          top: 50,
          width: 560,
          height: 400,
          right: 660,
          bottom: 450,
          x: 100,
          y: 50,
          toJSON: () => ({}),
        }) as DOMRect;
    }
    const pixel = (x: number, y: number) => ({ clientX: 100 + 2 * x, clientY: 50 + 2 * y, pointerId: 1 });

    it("maps the pointer into the graph and commits on release", () => {
      const onChange = setup({ ...bezierKey, bezier: [0.2, 0, 0.4, 1] });
      layOut();
      // Range frozen at the drag's start: low −0.2, high 1.2, so value v sits at y = 175 − (v + 0.2) / 1.4 × 150.
      fireEvent.pointerDown(handle(1), pixel(85, 175 - ((0.5 + 0.2) / 1.4) * 150));
      fireEvent.pointerMove(handle(1), pixel(140, 175 - ((0.7 + 0.2) / 1.4) * 150));
      expect(onChange).not.toHaveBeenCalled();
      expect(handle(1).getAttribute("aria-label")).toBe("Easing handle 1: time 0.50, value 0.70");
      fireEvent.pointerUp(handle(1), pixel(140, 0));
      const [x1, y1, x2, y2] = onChange.mock.lastCall![0].bezier!;
      expect([x2, y2]).toEqual([0.4, 1]);
      expect(x1).toBeCloseTo(0.5, 12);
      expect(y1).toBeCloseTo(0.7, 12);
    });

    it("clamps to the ranges and restores the handles when the pointer is cancelled", () => {
      const onChange = setup({ ...bezierKey, bezier: [0.2, 0, 0.4, 1] }, true);
      layOut();
      fireEvent.pointerDown(handle(2), pixel(118, 25));
      fireEvent.pointerMove(handle(2), pixel(400, -100));
      expect(handle(2).getAttribute("aria-label")).toBe("Easing handle 2: time 1.00, value 1.00");
      fireEvent.pointerCancel(handle(2), pixel(400, -100));
      expect(handle(2).getAttribute("aria-label")).toBe("Easing handle 2: time 0.40, value 1.00");
      expect((field("X2") as HTMLInputElement).value).toBe("0.4");
      expect(onChange).not.toHaveBeenCalled();
    });
  });

  describe("incoming values", () => {
    function Controlled({
      frame,
      disabled,
      onChange,
    }: {
      frame: number;
      disabled?: boolean;
      onChange: (key: MotionKey) => void;
    }) {
      // A fresh object on every render, as a periodically refreshed take produces.
      return (
        <EasingEditor
          value={{ ...bezierKey, frame, bezier: [0.2, 0.3, 0.4, 0.9] }}
          disabled={disabled}
          onChange={onChange}
        />
      );
    }

    it("keeps a pending edit across a rebuilt value and resets it when the content changes", () => {
      const onChange = vi.fn();
      const { rerender } = render(<Controlled frame={4} onChange={onChange} />);
      fireEvent.change(field("X1"), { target: { value: "1.5" } });
      fireEvent.blur(field("X1"));
      expect(screen.getByRole("alert")).toBeTruthy();
      rerender(<Controlled frame={4} onChange={onChange} />);
      expect((field("X1") as HTMLInputElement).value).toBe("1.5");
      expect(screen.getByRole("alert")).toBeTruthy();
      rerender(<Controlled frame={5} onChange={onChange} />);
      expect((field("X1") as HTMLInputElement).value).toBe("0.2");
      expect(screen.queryByRole("alert")).toBeNull();
    });

    it("emits nothing while disabled", () => {
      const onChange = vi.fn();
      render(<Controlled frame={4} disabled onChange={onChange} />);
      fireEvent.keyDown(handle(1), { key: "ArrowUp" });
      fireEvent.click(screen.getByRole("button", { name: "Ease in" }));
      fireEvent.change(field("X1"), { target: { value: "0.5" } });
      act(() => field("X1").dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
      expect(onChange).not.toHaveBeenCalled();
    });
  });
});
