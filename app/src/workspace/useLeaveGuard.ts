// Unsaved edits and work under way (a running agent, a save) hold the window open; unsaved edits
// also ask before the page is left for another route or unloaded, each editor with its own question.
import { useBlocker } from "@tanstack/react-router";
import { useEffect, useRef } from "react";
import { useHoldCloseGuard } from "../shell/closeGuard";
import { confirmAction } from "../shell/dialogs";

export const leaveMessage = "Leave this project and discard your unsaved code edits?";

export function useLeaveGuard(
  projectId: string,
  unsaved: boolean,
  running: boolean,
  message = leaveMessage,
): void {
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
      return !(await confirmAction(message));
    },
    enableBeforeUnload: () => unsavedRef.current,
  });
}
