// Links in the default browser and items in the file manager.
import { invoke } from "./bridge";
import { isDesktopApp } from "./desktop";

/** Opens a link with the default browser (a new tab in a plain browser). */
export async function openExternal(url: string): Promise<void> {
  if (isDesktopApp()) await invoke("plugin:opener|open_url", { url });
  else window.open(url, "_blank", "noopener");
}

/** Shows a file or folder selected in its folder. */
export async function revealInFileManager(path: string): Promise<void> {
  await invoke("plugin:opener|reveal_item_in_dir", { paths: [path] });
}

export function fileManagerNameFor(userAgent: string): string {
  if (/mac/i.test(userAgent)) return "Finder";
  if (/win/i.test(userAgent)) return "File Explorer";
  return "your file manager";
}

/** How the interface names the file manager ("Show in …"). */
export const fileManagerName = fileManagerNameFor(
  typeof navigator === "undefined" ? "" : navigator.userAgent,
);
