import { describe, expect, it, vi } from "vitest";
import { listenForClicks, pointInside } from "../../src/content3d/pointerClick";

type Step = [type: string, id: number, x: number, y: number, button?: number];

function canvasAt(left: number, top: number, width: number, height: number): HTMLElement {
  const element = document.createElement("div");
  element.getBoundingClientRect = () =>
    ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top }) as DOMRect;
  return element;
}

function dispatch(element: HTMLElement, [type, pointerId, clientX, clientY, button = 0]: Step) {
  const event = new MouseEvent(type, { clientX, clientY, button, bubbles: true });
  Object.defineProperty(event, "pointerId", { value: pointerId });
  Object.defineProperty(event, "isPrimary", { value: pointerId === 1 });
  element.dispatchEvent(event);
}

describe("listenForClicks", () => {
  it.each<[string, Step[], boolean]>([
    [
      "down and up at the same place",
      [
        ["pointerdown", 1, 10, 10],
        ["pointerup", 1, 10, 10],
      ],
      true,
    ],
    [
      "movement of exactly 5 px",
      [
        ["pointerdown", 1, 10, 10],
        ["pointerup", 1, 13, 14],
      ],
      true,
    ],
    [
      "a drag beyond 5 px that comes back",
      [
        ["pointerdown", 1, 10, 10],
        ["pointermove", 1, 20, 10],
        ["pointerup", 1, 10, 10],
      ],
      false,
    ],
    [
      "coming up 6 px away",
      [
        ["pointerdown", 1, 10, 10],
        ["pointerup", 1, 16, 10],
      ],
      false,
    ],
    [
      "the secondary button",
      [
        ["pointerdown", 1, 10, 10, 2],
        ["pointerup", 1, 10, 10, 2],
      ],
      false,
    ],
    [
      "a second pointer joining",
      [
        ["pointerdown", 1, 10, 10],
        ["pointerdown", 2, 30, 30],
        ["pointerup", 2, 30, 30],
        ["pointerup", 1, 10, 10],
      ],
      false,
    ],
    [
      "a cancel",
      [
        ["pointerdown", 1, 10, 10],
        ["pointercancel", 1, 10, 10],
        ["pointerup", 1, 10, 10],
      ],
      false,
    ],
    [
      "a lost capture",
      [
        ["pointerdown", 1, 10, 10],
        ["lostpointercapture", 1, 10, 10],
        ["pointerup", 1, 10, 10],
      ],
      false,
    ],
    [
      "coming up outside the box",
      [
        ["pointerdown", 1, 99, 10],
        ["pointerup", 1, 102, 10],
      ],
      false,
    ],
  ])("%s", (_, steps, clicked) => {
    const element = canvasAt(0, 0, 100, 50);
    const onClick = vi.fn();
    listenForClicks(element, onClick);
    for (const step of steps) dispatch(element, step);
    expect(onClick).toHaveBeenCalledTimes(clicked ? 1 : 0);
  });

  it("a later lone click still counts after an abandoned two-finger gesture", () => {
    const element = canvasAt(0, 0, 100, 50);
    const onClick = vi.fn();
    listenForClicks(element, onClick);
    const steps: Step[] = [
      ["pointerdown", 1, 10, 10],
      ["pointerdown", 2, 30, 30],
      ["pointerup", 2, 30, 30],
      ["pointerup", 1, 10, 10],
      ["pointerdown", 1, 50, 25],
      ["pointerup", 1, 50, 25],
    ];
    for (const step of steps) dispatch(element, step);
    expect(onClick).toHaveBeenCalledOnce();
    expect(onClick.mock.calls[0][0]).toEqual({ x: 50, y: 25, ndcX: 0, ndcY: 0 });
  });

  it("stops listening once removed", () => {
    const element = canvasAt(0, 0, 100, 50);
    const onClick = vi.fn();
    listenForClicks(element, onClick)();
    dispatch(element, ["pointerdown", 1, 10, 10]);
    dispatch(element, ["pointerup", 1, 10, 10]);
    expect(onClick).not.toHaveBeenCalled();
  });
});

describe("pointInside", () => {
  it.each<[number, number, object | null]>([
    [10, 20, { x: 0, y: 0, ndcX: -1, ndcY: 1 }],
    [110, 70, { x: 100, y: 50, ndcX: 1, ndcY: -1 }],
    [9, 20, null],
    [111, 20, null],
  ])("(%d, %d) in a box at (10, 20) of 100 × 50", (x, y, expected) => {
    expect(pointInside(canvasAt(10, 20, 100, 50), x, y)).toEqual(expected);
  });

  it("a box of no size takes no clicks", () => {
    expect(pointInside(canvasAt(0, 0, 0, 0), 0, 0)).toBeNull();
  });
});
