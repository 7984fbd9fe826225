import { shellBridge } from "./bridge";

/** True inside the desktop application, where the shell injects its bridge; false in a plain browser. */
export function isDesktopApp(): boolean {
  return shellBridge() !== undefined;
}
