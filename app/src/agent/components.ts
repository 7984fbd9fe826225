// The runtime and the scene-check browser as the agent reports them (`api.components.*` answers).
import { outside, withTexts, type OutsideRecord } from "./outside";

export interface BrowserDownload {
  status: string;
  done?: number;
  total?: number;
  error?: string;
}

export interface ComponentsState {
  runtime: { active: string; builtin?: string; system?: string };
  browser: { source: string; version?: string; path?: string; download?: BrowserDownload };
  settings: { runtime: string; browser: string; browserPath?: string };
}

function readDownload(record: OutsideRecord): BrowserDownload | undefined {
  if (!record.isRecord) return undefined;
  const download: BrowserDownload = withTexts({ status: record.text("status") ?? "" }, record, ["error"]);
  for (const name of ["done", "total"] as const) {
    const value = record.number(name);
    if (value !== undefined) download[name] = value;
  }
  return download;
}

/** The record read by type; a wrong member counts as absent. */
export function readComponents(raw: unknown): ComponentsState {
  const record = outside(raw);
  const runtime = record.record("runtime");
  const browser = record.record("browser");
  const settings = record.record("settings");
  const download = readDownload(browser.record("download"));
  return {
    runtime: withTexts({ active: runtime.text("active") ?? "builtin" }, runtime, ["builtin", "system"]),
    browser: {
      ...withTexts({ source: browser.text("source") ?? "" }, browser, ["version", "path"]),
      ...(download ? { download } : {}),
    },
    settings: withTexts(
      { runtime: settings.text("runtime") ?? "builtin", browser: settings.text("browser") ?? "auto" },
      settings,
      ["browserPath"],
    ),
  };
}
