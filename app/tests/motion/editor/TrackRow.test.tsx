import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TrackRow, type TrackRowProps } from "../../../src/motion/editor/TrackRow";

afterEach(cleanup);

// 101 frames over a 1000 px lane: frame f sits at 10 f px.
function mount(over: Partial<TrackRowProps> = {}) {
  const props: TrackRowProps = {
    track: {
      id: "t1",
      target: "cube",
      property: "position",
      keys: [10, 40, 90].map((frame) => ({ frame, value: [0, 0, 0], interpolation: "linear" as const })),
    },
    name: "Cube",
    durationFrames: 101,
    rangeStart: 0,
    rangeEnd: 100,
    selected: false,
    markedFrame: undefined,
    keyFrame: 40,
    focusFrame: undefined,
    locked: false,
    onChoose: vi.fn(),
    onRemoveTrack: vi.fn(),
    onSelectKey: vi.fn(),
    onMoveKey: vi.fn(),
    onRemoveKey: vi.fn(),
    ...over,
  };
  const { container } = render(<TrackRow {...props} />);
  const lane = container.querySelector("svg")!.parentElement!;
  vi.spyOn(lane, "getBoundingClientRect").mockReturnValue({ left: 0, width: 1000 } as DOMRect);
  return { props, lane };
}

function drag(target: HTMLElement, from: number, dx: number) {
  fireEvent.pointerDown(target, { pointerId: 1, clientX: from });
  fireEvent.pointerMove(target, { pointerId: 1, clientX: from + dx });
  fireEvent.pointerUp(target, { pointerId: 1, clientX: from + dx });
}

describe("TrackRow", () => {
  it("offers one key as a button and draws the rest", () => {
    mount();
    expect(screen.getAllByRole("button", { name: /keyframe/ }).map((button) => button.textContent)).toEqual([
      "◆",
    ]);
    expect(screen.getByRole("button", { name: "Position keyframe 40" })).toBeTruthy();
  });

  it.each([
    { what: "drags a drawn key", from: 902, dx: -200, call: "onMoveKey", args: ["t1", 90, 70] },
    {
      what: "selects a drawn key pressed without a drag",
      from: 98,
      dx: 3,
      call: "onSelectKey",
      args: ["t1", 10],
    },
    { what: "stops a drag at the last frame", from: 100, dx: 5000, call: "onMoveKey", args: ["t1", 10, 100] },
  ] as const)("$what", ({ from, dx, call, args }) => {
    const { props, lane } = mount();
    drag(lane, from, dx);
    expect(props[call]).toHaveBeenCalledWith(...args);
  });

  it("shows the drawn key as a focused button at its prospective frame while it is dragged", () => {
    const { lane } = mount();
    fireEvent.pointerDown(lane, { pointerId: 1, clientX: 900 });
    fireEvent.pointerMove(lane, { pointerId: 1, clientX: 700 });
    const button = screen.getByRole("button", { name: "Position keyframe 90" });
    expect(document.activeElement).toBe(button);
    expect(button.style.left).toBe("70%");
    expect(button.textContent).toContain("70");
  });

  it("ignores a press between keys", () => {
    const { props, lane } = mount();
    drag(lane, 250, 100);
    expect(props.onMoveKey).not.toHaveBeenCalled();
    expect(props.onSelectKey).not.toHaveBeenCalled();
  });

  it("only selects a drawn key while locked", () => {
    const { props, lane } = mount({ locked: true });
    drag(lane, 900, -300);
    expect(props.onMoveKey).not.toHaveBeenCalled();
    expect(props.onSelectKey).toHaveBeenCalledWith("t1", 90);
  });

  it("marks the button when it is the selected track's key at the playhead", () => {
    mount({ selected: true, markedFrame: 40 });
    expect(screen.getByRole("button", { name: "Position keyframe 40" }).getAttribute("aria-pressed")).toBe(
      "true",
    );
  });

  it("keeps the lane's shape while the playhead moves the button, and leaves out only a held key", () => {
    // The frames of the diamonds drawn, read back from their top corners.
    const drawn = () =>
      [
        ...(screen.getByTestId("row").querySelector("path")?.getAttribute("d") ?? "").matchAll(/M([\d.]+)/g),
      ].map((match) => Math.round(Number(match[1]) / 10));
    vi.spyOn(SVGSVGElement.prototype, "getBoundingClientRect").mockReturnValue({
      width: 1000,
      height: 24,
    } as DOMRect);
    try {
      const { props } = mount();
      const row = (keyFrame: number) => (
        <div data-testid="row">
          <TrackRow {...props} keyFrame={keyFrame} />
        </div>
      );
      const { rerender } = render(row(40));
      const path = screen.getByTestId("row").querySelector("path");
      expect(drawn()).toEqual([10, 40, 90]);
      rerender(row(90));
      rerender(row(10));
      expect(screen.getByTestId("row").querySelector("path")).toBe(path);
      expect(drawn()).toEqual([10, 40, 90]);

      const button = screen.getAllByRole("button", { name: "Position keyframe 10" }).at(-1)!;
      fireEvent.pointerDown(button, { pointerId: 1, clientX: 100 });
      expect(drawn()).toEqual([40, 90]);
      fireEvent.pointerUp(button, { pointerId: 1, clientX: 100 });
      expect(drawn()).toEqual([10, 40, 90]);
    } finally {
      vi.restoreAllMocks();
    }
  });
  it("moves its one key button from key to key, and a key given the focus takes it", () => {
    const { props } = mount();
    const { rerender } = render(<TrackRow {...props} keyFrame={40} />);
    const button = screen.getAllByRole("button", { name: "Position keyframe 40" }).at(-1)!;
    rerender(<TrackRow {...props} keyFrame={90} />);
    expect(screen.getAllByRole("button", { name: "Position keyframe 90" }).at(-1)).toBe(button);
    expect(button.title).toBe("Frame 90. Arrow keys move it; Delete removes it.");
    expect(button.style.left).toBe("90%");

    // The key just moved to frame 10 is offered with the focus, on the same element.
    rerender(<TrackRow {...props} keyFrame={10} focusFrame={10} />);
    expect(document.activeElement).toBe(button);
    expect(button.getAttribute("aria-label")).toBe("Position keyframe 10");
  });

  it("takes its key button to every key of the row from the keyboard, each named for its frame", () => {
    const { props } = mount();
    const button = screen.getByRole("button", { name: "Position keyframe 40" });
    const names: (string | null)[] = [];
    for (const key of ["Home", "PageDown", "PageDown", "PageDown", "PageUp", "End"]) {
      fireEvent.keyDown(button, { key });
      names.push(button.getAttribute("aria-label"));
    }
    expect(names).toEqual([
      "Position keyframe 10",
      "Position keyframe 40",
      "Position keyframe 90",
      "Position keyframe 90",
      "Position keyframe 40",
      "Position keyframe 90",
    ]);
    expect(document.activeElement).toBe(button);
    // The key reached is the one the other keys act on, without moving the playhead.
    fireEvent.keyDown(button, { key: "Home" });
    fireEvent.keyDown(button, { key: "ArrowRight" });
    expect(props.onMoveKey).toHaveBeenCalledWith("t1", 10, 11);
    fireEvent.keyDown(button, { key: "Enter" });
    expect(props.onSelectKey).toHaveBeenCalledWith("t1", 10);
  });

  it("offers the key at the playhead again once the playhead moves", () => {
    const { props } = mount();
    const { rerender } = render(<TrackRow {...props} keyFrame={40} />);
    const button = screen.getAllByRole("button", { name: "Position keyframe 40" }).at(-1)!;
    fireEvent.keyDown(button, { key: "End" });
    expect(button.getAttribute("aria-label")).toBe("Position keyframe 90");
    rerender(<TrackRow {...props} keyFrame={10} />);
    expect(button.getAttribute("aria-label")).toBe("Position keyframe 10");
  });
});
