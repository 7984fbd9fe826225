// What the components section and the home notice say about the runtime and the browser.
import type { BrowserDownload, ComponentsState } from "../../agent";

export const isDownloadRunning = (download: BrowserDownload | undefined): boolean =>
  download?.status === "downloading" || download?.status === "unpacking";

export function progressText(download: BrowserDownload): string {
  if (download.status === "unpacking") return "Unpacking…";
  if (download.total !== undefined && download.total > 0) {
    const percent = Math.round((100 * (download.done ?? 0)) / download.total);
    return `${percent}% of ${Math.round(download.total / 1_000_000)} MB`;
  }
  return "Starting…";
}

// Debian names its build `chromium` in lower case, so names are matched without regard to case.
const namedBrowsers: [RegExp, string][] = [
  [/edge/i, "Microsoft Edge on this computer"],
  [/brave/i, "Brave on this computer"],
  [/chromium/i, "Chromium on this computer"],
];

export function browserDescription(browser: ComponentsState["browser"]): string {
  if (browser.source === "downloaded")
    return `Chrome for Testing ${browser.version ?? ""}, downloaded by Quillmoor`;
  if (browser.source === "own") return "The browser you chose";
  const path = browser.path ?? "";
  return namedBrowsers.find(([name]) => name.test(path))?.[1] ?? "Google Chrome on this computer";
}

/** The home screen's line about the browser download, or null when there is nothing to say. */
export function downloadNotice(record: ComponentsState | undefined): string | null {
  if (!record || record.browser.path !== undefined) return null;
  const download = record.browser.download;
  if (download && isDownloadRunning(download))
    return `Getting the browser that checks your scenes. ${progressText(download)} You can start building now.`;
  if (download?.status === "failed")
    return `The browser that checks your scenes could not be downloaded (${download.error ?? ""}). Runs still work; the check that a scene loads is skipped. Try again in Settings → Components.`;
  return null;
}
