// The project page's guard for its code edits.
import { useUnsavedCode, type CodeWorkspace } from "../code/codeWorkspace";
import { useLeaveGuard } from "./useLeaveGuard";

/**
 * A view of its own, so that whether anything is unsaved, which changes as a save ends or with the
 * first edit, draws only this and not the page.
 */
export function CodeLeaveGuard({ code, running }: { code: CodeWorkspace; running: boolean }): null {
  useLeaveGuard(code.projectId, useUnsavedCode(code), running);
  return null;
}
