import { useEffect, useRef, type RefObject } from "react";
import { takeEscape } from "./takeEscape";

/**
 * While `open`, a press outside `ref` (and outside `ignoreRef`, such as the menu's own toggle) or the
 * Escape key calls `onClose`.
 */
export function useDismiss(
  ref: RefObject<Element | null>,
  open: boolean,
  onClose: () => void,
  ignoreRef?: RefObject<Element | null>,
): void {
  const close = useRef(onClose);
  useEffect(() => {
    close.current = onClose;
  });
  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (target && (ref.current?.contains(target) || ignoreRef?.current?.contains(target))) return;
      close.current();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (takeEscape(event)) close.current();
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    document.addEventListener("keydown", onKeyDown);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      document.removeEventListener("keydown", onKeyDown);
    };
  }, [open, ref, ignoreRef]);
}
