// The click rule both 3D previews share: a lone primary pointer that comes up near where it went
// down, inside the canvas. Dragging to orbit must never select, so any movement beyond the
// tolerance, a second pointer, a cancel or a lost capture abandons the click.

export const CLICK_TOLERANCE_PX = 5;

export interface ClickPoint {
  /** Position inside the element, in CSS pixels from its top-left corner. */
  x: number;
  y: number;
  /** Normalised device coordinates (-1..1, y up), ready for a ray cast. */
  ndcX: number;
  ndcY: number;
}

interface Pending {
  pointerId: number;
  startX: number;
  startY: number;
}

/** Listens on `element` and calls `onClick` for each click the rule accepts; returns the remover. */
export function listenForClicks(
  element: HTMLElement,
  onClick: (point: ClickPoint) => void,
  tolerance = CLICK_TOLERANCE_PX,
): () => void {
  let pending: Pending | null = null;
  let pointersDown = 0;

  const abandon = () => {
    pending = null;
  };
  const down = (event: PointerEvent) => {
    pointersDown += 1;
    if (pointersDown > 1 || event.button !== 0 || !event.isPrimary) {
      abandon();
      return;
    }
    pending = { pointerId: event.pointerId, startX: event.clientX, startY: event.clientY };
  };
  const move = (event: PointerEvent) => {
    if (!pending || event.pointerId !== pending.pointerId) return;
    if (Math.hypot(event.clientX - pending.startX, event.clientY - pending.startY) > tolerance) {
      abandon();
    }
  };
  const up = (event: PointerEvent) => {
    pointersDown = Math.max(0, pointersDown - 1);
    const started = pending;
    if (!started || event.pointerId !== started.pointerId) return;
    pending = null;
    const moved = Math.hypot(event.clientX - started.startX, event.clientY - started.startY);
    if (moved > tolerance) return;
    const point = pointInside(element, event.clientX, event.clientY);
    if (point) onClick(point);
  };
  const cancel = () => {
    pointersDown = Math.max(0, pointersDown - 1);
    abandon();
  };
  const lost = (event: PointerEvent) => {
    if (pending && event.pointerId === pending.pointerId) abandon();
  };

  element.addEventListener("pointerdown", down);
  element.addEventListener("pointermove", move);
  element.addEventListener("pointerup", up);
  element.addEventListener("pointercancel", cancel);
  element.addEventListener("lostpointercapture", lost);
  return () => {
    element.removeEventListener("pointerdown", down);
    element.removeEventListener("pointermove", move);
    element.removeEventListener("pointerup", up);
    element.removeEventListener("pointercancel", cancel);
    element.removeEventListener("lostpointercapture", lost);
  };
}

/** The point in the element's box, or null when the client position lies outside it. */
export function pointInside(element: Element, clientX: number, clientY: number): ClickPoint | null {
  const box = element.getBoundingClientRect();
  const x = clientX - box.left;
  const y = clientY - box.top;
  if (box.width <= 0 || box.height <= 0 || x < 0 || y < 0 || x > box.width || y > box.height) {
    return null;
  }
  return { x, y, ndcX: (x / box.width) * 2 - 1, ndcY: 1 - (y / box.height) * 2 };
}
