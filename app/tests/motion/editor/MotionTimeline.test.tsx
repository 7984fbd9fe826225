import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MotionTimeline, type MotionTimelineProps } from "../../../src/motion/editor/MotionTimeline";
import { doc, movablePlayhead } from "../fixtures";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// 150 frames with the playhead in the middle.
function mount() {
  const props: MotionTimelineProps = {
    document: doc({ durationFrames: 150 }),
    playhead: movablePlayhead(75),
    range: { start: 0, end: 149 },
    loop: false,
    selectedTrack: undefined,
    targets: null,
    locked: false,
    keyToFocus: null,
    showCurves: false,
    onShowCurves: vi.fn(),
    onSeek: vi.fn(),
    onChooseTrack: vi.fn(),
    onMoveKey: vi.fn(),
    onEdit: vi.fn(),
    onRange: vi.fn(),
    onLoop: vi.fn(),
  };
  render(<MotionTimeline {...props} />);
}

const zoom = () => screen.getByRole("slider", { name: "Timeline zoom" });
const factor = () => zoom().getAttribute("aria-valuetext");
const fit = () => screen.getByRole("button", { name: "Fit take" });
const ticks = () =>
  screen.getAllByRole("button", { name: /^Seek to frame/ }).map((tick) => Number(tick.textContent));
const every = (step: number, last: number) =>
  Array.from({ length: Math.floor(last / step) + 1 }, (_, i) => i * step);

/**
 * Lays the timeline out 1000 px wide: the names column and the ruler's margins take 176 px, and the
 * ruler grows with the zoom. Answers where a frame stands on screen.
 */
function layOut() {
  const ruler = screen.getByRole("button", { name: "Seek to frame 0" }).parentElement!;
  const content = ruler.closest<HTMLElement>("[style*='min-width']")!;
  const area = content.parentElement!;
  Object.defineProperty(area, "clientWidth", { value: 1000 });
  vi.spyOn(area, "getBoundingClientRect").mockReturnValue({ left: 0 } as DOMRect);
  vi.spyOn(ruler, "getBoundingClientRect").mockImplementation(
    () => ({ left: 168 - area.scrollLeft, width: parseFloat(content.style.minWidth) * 10 - 176 }) as DOMRect,
  );
  return {
    area,
    content,
    screenX(frame: number) {
      const { left, width } = ruler.getBoundingClientRect();
      return left + (width * frame) / 149;
    },
  };
}

describe("the timeline's zoom", () => {
  it("starts on the whole take, a tick every 20 frames, with Fit take off", () => {
    mount();
    expect(zoom()).toMatchObject({ min: "1", max: "8", step: "0.01", value: "1" });
    expect(factor()).toBe("1.00 times");
    expect(zoom().title).toBe(
      "Zoom around the playhead. Pinch or Ctrl/Cmd-scroll over the timeline to zoom at the pointer.",
    );
    expect(ticks()).toEqual(every(20, 149));
    expect(fit()).toHaveProperty("disabled", true);
  });

  it("zooms to the slider's factor with closer ticks, and Fit take shows the whole take again", async () => {
    mount();
    fireEvent.change(zoom(), { target: { value: "8" } });
    await waitFor(() => expect(factor()).toBe("8.00 times"));
    expect(ticks()).toEqual(every(2, 149));
    fireEvent.click(fit());
    await waitFor(() => expect(factor()).toBe("1.00 times"));
    expect(ticks()).toEqual(every(20, 149));
    expect(fit()).toHaveProperty("disabled", true);
  });

  it("widens the take through every factor between, keeping the playhead where it stands", () => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame", "performance"] });
    mount();
    const view = layOut();
    const before = view.screenX(75);
    fireEvent.change(zoom(), { target: { value: "3" } });
    act(() => vi.advanceTimersByTime(64));
    const halfway = Number(factor()!.split(" ")[0]);
    expect(halfway).toBeGreaterThan(1);
    expect(halfway).toBeLessThan(3);
    expect(view.screenX(75)).toBeCloseTo(before, 6);
    act(() => vi.advanceTimersByTime(100));
    expect(factor()).toBe("3.00 times");
    expect(view.content.style.minWidth).toBe("300%");
    expect(view.area.scrollLeft).toBeGreaterThan(0);
    expect(view.screenX(75)).toBeCloseTo(before, 6);
  });

  it.each([
    { keys: { ctrlKey: true }, zooms: "1.49 times" },
    { keys: { metaKey: true }, zooms: "1.49 times" },
    { keys: {}, zooms: "1.00 times" },
  ])("zooms at the pointer on a wheel with $keys, by at most e^0.4", ({ keys, zooms }) => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame", "performance"] });
    mount();
    const view = layOut();
    // The frame under the pointer, 500 px from the left.
    const frame = ((500 - 168) / 824) * 149;
    const wheel = new WheelEvent("wheel", { deltaY: -5000, clientX: 500, cancelable: true, ...keys });
    view.area.dispatchEvent(wheel);
    act(() => vi.advanceTimersByTime(200));
    expect(factor()).toBe(zooms);
    expect(wheel.defaultPrevented).toBe(zooms !== "1.00 times");
    expect(view.screenX(frame)).toBeCloseTo(500, 6);
  });
});
