// Shows a <dialog> modally while mounted and gives focus back to what had it before.
import { useEffect, type RefObject } from "react";

export function useModalDialog(dialog: RefObject<HTMLDialogElement | null>): void {
  useEffect(() => {
    const element = dialog.current;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (element && !element.open) element.showModal();
    return () => {
      if (element?.open) element.close();
      if (before?.isConnected) before.focus();
    };
  }, [dialog]);
}
