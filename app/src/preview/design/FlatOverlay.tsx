// The flat view's handles over the preview frame: resize a part, change its gaps and padding.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { UiElement, UiValue } from "../../agent";
import {
  resizeHandles,
  resizeStart,
  resizeValues,
  spacingBoxes,
  type ResizeStart,
  spacingDragValue,
  type ResizeHandle,
  type SpacingBox,
} from "./handles";
import { formatLength } from "./lengths";
import { sourceStart } from "./parts";
import type { UiRect } from "./records";
import type { UiDesignState } from "./useUiDesigner";

const moveThreshold = 2;

interface HandleDrag {
  cursor: string;
  dx: number;
  dy: number;
}

/**
 * Dragging one handle: a press starts the designer's drag, moves past 2 px send values, and the
 * release ends it. A layer over the window takes the pointer so the frame never swallows it.
 */
function useHandleDrag(design: UiDesignState, valuesAt: (dx: number, dy: number) => Record<string, UiValue>) {
  const [drag, setDrag] = useState<HandleDrag | null>(null);
  const origin = useRef<{ x: number; y: number; moved: boolean } | null>(null);
  const latest = useRef({ design, valuesAt });
  useEffect(() => {
    latest.current = { design, valuesAt };
  });
  // The overlay disappearing ends a drag under way.
  useEffect(
    () => () => {
      if (origin.current) latest.current.design.dragEnd();
    },
    [],
  );

  const start = (event: ReactPointerEvent, cursor: string) => {
    if (design.locked || event.button !== 0) return;
    event.preventDefault();
    origin.current = { x: event.clientX, y: event.clientY, moved: false };
    design.dragStart();
    setDrag({ cursor, dx: 0, dy: 0 });
  };

  const offset = (event: ReactPointerEvent) => {
    const from = origin.current!;
    return { dx: event.clientX - from.x, dy: event.clientY - from.y };
  };

  const layer = drag && (
    <div
      data-testid="design-drag-layer"
      className="pointer-events-auto fixed inset-0 z-50"
      style={{ cursor: drag.cursor }}
      onPointerMove={(event) => {
        if (!origin.current) return;
        const { dx, dy } = offset(event);
        if (!origin.current.moved && Math.abs(dx) < moveThreshold && Math.abs(dy) < moveThreshold) return;
        origin.current.moved = true;
        setDrag({ ...drag, dx, dy });
        latest.current.design.dragTo(latest.current.valuesAt(dx, dy));
      }}
      onPointerUp={(event) => {
        if (!origin.current) return;
        const { dx, dy } = offset(event);
        const moved = origin.current.moved || Math.abs(dx) >= moveThreshold || Math.abs(dy) >= moveThreshold;
        origin.current = null;
        setDrag(null);
        design.dragEnd(moved ? latest.current.valuesAt(dx, dy) : undefined);
      }}
      onPointerCancel={() => {
        origin.current = null;
        setDrag(null);
        design.dragEnd();
      }}
    />
  );
  return { drag, start, layer };
}

interface HandlesProps {
  design: UiDesignState;
  element: UiElement;
  rect: UiRect;
}

const cursors: Record<ResizeHandle, string> = {
  width: "ew-resize",
  height: "ns-resize",
  corner: "nwse-resize",
};
const titles: Record<ResizeHandle, string> = {
  width: "Drag to change the width",
  height: "Drag to change the height",
  corner: "Drag to change the size",
};

export function ResizeHandles({ design, element, rect }: HandlesProps) {
  const handles = resizeHandles(element);
  // The handle, the sizes and the rect are taken once, when a drag starts.
  const [held, setHeld] = useState<{ handle: ResizeHandle; start: ResizeStart; rect: UiRect } | null>(null);
  const heldRef = useRef(held);
  const { drag, start, layer } = useHandleDrag(design, (dx, dy) =>
    heldRef.current ? resizeValues(heldRef.current.start, heldRef.current.handle, dx, dy) : {},
  );
  if (handles.length === 0) return null;
  const current = drag && held ? held : null;
  const base = current ? current.rect : rect;
  const dx = current && current.handle !== "height" ? drag!.dx : 0;
  const dy = current && current.handle !== "width" ? drag!.dy : 0;
  const width = Math.max(4, base.width + 2 * dx);
  const height = Math.max(4, base.height + 2 * dy);
  const left = base.left + base.width / 2 - width / 2;
  const top = base.top + base.height / 2 - height / 2;
  const values = current ? resizeValues(current.start, current.handle, drag!.dx, drag!.dy) : {};
  const press = (handle: ResizeHandle) => (event: ReactPointerEvent) => {
    const next = { handle, start: resizeStart(element, rect), rect };
    heldRef.current = next;
    setHeld(next);
    start(event, cursors[handle]);
  };
  const place: Record<ResizeHandle, { left: number; top: number }> = {
    width: { left: left + width - 4, top: top + height / 2 - 8 },
    height: { left: left + width / 2 - 8, top: top + height - 4 },
    corner: { left: left + width - 6, top: top + height - 6 },
  };
  return (
    <>
      <div
        className={`pointer-events-none absolute border border-sky-400 ${drag ? "border-dashed" : ""}`}
        style={{ left, top, width, height }}
      />
      {drag && (
        <div className="absolute flex gap-2 text-[11px] text-sky-200" style={{ left, top: top + height + 4 }}>
          {typeof values.width === "number" && <span>Width {formatLength(values.width)}</span>}
          {typeof values.height === "number" && <span>Height {formatLength(values.height)}</span>}
        </div>
      )}
      {handles.map((handle) => (
        <div
          key={handle}
          role="button"
          aria-label={titles[handle]}
          title={titles[handle]}
          className="pointer-events-auto absolute rounded-sm border border-sky-300 bg-sky-500"
          style={{
            ...place[handle],
            width: handle === "height" ? 16 : 8,
            height: handle === "width" ? 16 : 8,
            cursor: cursors[handle],
          }}
          onPointerDown={press(handle)}
        />
      ))}
      {layer}
    </>
  );
}

function SpacingHandle({
  design,
  box,
  start,
  rect,
  cursor,
}: {
  design: UiDesignState;
  box: SpacingBox;
  start: number;
  rect: UiRect;
  cursor: string;
}) {
  const {
    drag,
    start: press,
    layer,
  } = useHandleDrag(design, (dx, dy) => spacingDragValue(box, start, dx, dy, rect.unitsPerPixel));
  const label = box.name === "gap" ? "Gap" : "Padding";
  const value = drag ? spacingDragValue(box, start, drag.dx, drag.dy, rect.unitsPerPixel)[box.name] : start;
  return (
    <>
      <div
        role="button"
        aria-label={`${label} ${formatLength(start)}: drag to change`}
        title={`${label} ${formatLength(start)}: drag to change`}
        className="pointer-events-auto absolute bg-fuchsia-500/25 hover:bg-fuchsia-500/45"
        style={{ left: box.left, top: box.top, width: box.width, height: box.height, cursor }}
        onPointerDown={(event) => press(event, cursor)}
      />
      {drag && (
        <div
          className="absolute -translate-x-1/2 text-[11px] text-fuchsia-200"
          style={{ left: rect.left + rect.width / 2, top: rect.top + rect.height + 8 }}
        >
          {label} {formatLength(value as number)}
        </div>
      )}
      {layer}
    </>
  );
}

export function GapHandles({ design, element, rect }: HandlesProps) {
  const { gap, padding, boxes } = spacingBoxes(element, rect);
  const gapCursor = element.kind === "Row" ? "ew-resize" : "ns-resize";
  return (
    <>
      {boxes.map((box, index) => (
        <SpacingHandle
          key={`${box.name}-${box.along}-${index}`}
          design={design}
          box={box}
          start={(box.name === "gap" ? gap : padding) ?? 0}
          rect={rect}
          cursor={box.name === "gap" ? gapCursor : box.along === "y" ? "ns-resize" : "ew-resize"}
        />
      ))}
    </>
  );
}

/** Drawn only in the flat view, with a layout for the loaded element's own interface. */
export function FlatOverlay({ design }: { design: UiDesignState }) {
  const { rect, view } = design;
  const element = design.element.data;
  if (view !== "flat" || !rect || !element || sourceStart(element.source) !== sourceStart(rect.use))
    return null;
  return (
    <div className="pointer-events-none absolute inset-0 overflow-hidden" data-testid="flat-overlay">
      <ResizeHandles key={sourceStart(element.source)} design={design} element={element} rect={rect} />
      <GapHandles design={design} element={element} rect={rect} />
    </div>
  );
}
