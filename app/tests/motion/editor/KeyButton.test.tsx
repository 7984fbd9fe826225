import { cleanup, createEvent, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { dragFrame, KeyButton, type KeyButtonProps } from "../../../src/motion/editor/KeyButton";

afterEach(cleanup);

function mount(over: Partial<KeyButtonProps> = {}) {
  const props: KeyButtonProps = {
    track: "t1",
    frame: 40,
    label: "Position",
    durationFrames: 101,
    marked: false,
    locked: false,
    focus: false,
    onSelect: vi.fn(),
    onMove: vi.fn(),
    onRemove: vi.fn(),
    ...over,
  };
  render(
    <div style={{ width: 1000 }}>
      <KeyButton {...props} />
    </div>,
  );
  return { props, button: screen.getByRole("button", { name: "Position keyframe 40" }) };
}

function drag(button: HTMLElement, dx: number) {
  fireEvent.pointerDown(button, { pointerId: 1, clientX: 100 });
  fireEvent.pointerMove(button, { pointerId: 1, clientX: 100 + dx });
  fireEvent.pointerUp(button, { pointerId: 1, clientX: 100 + dx });
}

describe("dragFrame", () => {
  it.each([
    { dx: 100, width: 1000, expected: 50 },
    { dx: 5000, width: 1000, expected: 100 },
    { dx: -5000, width: 1000, expected: 0 },
    { dx: 3, width: 0, expected: 100 },
  ])("moves a key at 40 by $dx px over $width px to $expected", ({ dx, width, expected }) => {
    expect(dragFrame(40, dx, width, 101)).toBe(expected);
  });
});

describe("KeyButton", () => {
  it("selects the key when released less than 4 px from where it was pressed", () => {
    const { props, button } = mount();
    drag(button, 3);
    expect(props.onSelect).toHaveBeenCalledWith("t1", 40);
    expect(props.onMove).not.toHaveBeenCalled();
  });

  it("moves a dragged key, stopping at the take's last frame", () => {
    const { props, button } = mount();
    vi.spyOn(button.parentElement!, "getBoundingClientRect").mockReturnValue({ width: 1000 } as DOMRect);
    drag(button, 5000);
    expect(props.onMove).toHaveBeenCalledWith("t1", 40, 100);
  });

  it("draws the prospective frame within the pointer move itself, not at React's next turn", () => {
    const { button } = mount();
    vi.spyOn(button.parentElement!, "getBoundingClientRect").mockReturnValue({ width: 1000 } as DOMRect);
    fireEvent.pointerDown(button, { pointerId: 1, clientX: 100 });
    // Dispatched as the browser does, outside any test batching that would flush the update anyway.
    const environment = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    const before = environment.IS_REACT_ACT_ENVIRONMENT;
    environment.IS_REACT_ACT_ENVIRONMENT = false;
    try {
      button.dispatchEvent(createEvent.pointerMove(button, { pointerId: 1, clientX: 200 }));
      expect(button.textContent).toBe("50◆");
      expect(button.style.left).toBe("50%");
    } finally {
      environment.IS_REACT_ACT_ENVIRONMENT = before;
    }
    fireEvent.pointerUp(button, { pointerId: 1, clientX: 200 });
  });

  it("only selects while locked", () => {
    const { props, button } = mount({ locked: true });
    drag(button, 300);
    fireEvent.keyDown(button, { key: "Delete" });
    expect(props.onMove).not.toHaveBeenCalled();
    expect(props.onRemove).not.toHaveBeenCalled();
    expect(props.onSelect).toHaveBeenCalledWith("t1", 40);
  });

  it.each([
    [{ key: "ArrowLeft" }, "onMove", ["t1", 40, 39]],
    [{ key: "ArrowRight", shiftKey: true }, "onMove", ["t1", 40, 50]],
    [{ key: "Backspace" }, "onRemove", ["t1", 40]],
    [{ key: "Enter" }, "onSelect", ["t1", 40]],
  ] as const)("answers %j with %s", (init, callback, args) => {
    const { props, button } = mount();
    fireEvent.keyDown(button, init);
    expect(props[callback]).toHaveBeenCalledWith(...args);
  });
});
