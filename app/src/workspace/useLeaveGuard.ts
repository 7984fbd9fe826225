// Unsaved code edits and a running agent hold the window open; unsaved edits also ask before the
// page is left for another route or unloaded.
import { useBlocker } from "@tanstack/react-router";
import { useEffect, useRef } from "react";
import { useHoldCloseGuard } from "../shell/closeGuard";
import { confirmAction } from "../shell/dialogs";

export const leaveMessage = "Leave this project and discard your unsaved code edits?";

export function useLeaveGuard(projectId: string, unsaved: boolean, running: boolean): void {
  useHoldCloseGuard(unsaved || running);
  const unsavedRef = useRef(unsaved);
  useEffect(() => {
    unsavedRef.current = unsaved;
  }, [unsaved]);
  useBlocker({
    shouldBlockFn: async ({ next }) => {
      if (!unsavedRef.current) return false;
      if (
        next.pathname === `/projects/${projectId}` ||
        next.pathname === `/projects/${encodeURIComponent(projectId)}`
      )
        return false;
      return !(await confirmAction(leaveMessage));
    },
    enableBeforeUnload: () => unsavedRef.current,
  });
}
