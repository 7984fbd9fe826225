// The "Components" section: what runs projects and what checks that scenes load, with the choice of
// the user's own Node.js or browser.
import { useState, type ReactNode } from "react";
import { api, type ComponentsState } from "../../agent";
import { CheckedItem } from "./CheckedItem";
import { browserDescription, isDownloadRunning, progressText } from "./componentTexts";
import { useComponentChange, useComponents } from "./useComponents";

const button = "rounded border border-neutral-700 px-3 py-1 text-sm disabled:opacity-50";

function BrowserRow({ record }: { record: ComponentsState }) {
  const install = useComponentChange<void>(() => api.components.installBrowser());
  const { browser } = record;
  const download = browser.download;
  if (browser.path !== undefined)
    return (
      <CheckedItem name="Checks that scenes load" ready>
        {browserDescription(browser)}
      </CheckedItem>
    );
  if (download && isDownloadRunning(download))
    return (
      <CheckedItem name="Checks that scenes load" ready={null}>
        Downloading a browser from Google. {progressText(download)}
      </CheckedItem>
    );
  const failed = download?.status === "failed";
  return (
    <CheckedItem name="Checks that scenes load" ready={null}>
      {failed ? `The download failed: ${download.error ?? ""}` : "No browser yet"}{" "}
      <button type="button" className={button} disabled={install.isPending} onClick={() => install.mutate()}>
        {failed ? "Try again" : "Download"}
      </button>
      {install.error && <div className="text-amber-300">{String(install.error)}</div>}
    </CheckedItem>
  );
}

function Choice({
  group,
  checked,
  disabled,
  onChoose,
  children,
}: {
  group: string;
  checked: boolean;
  disabled?: boolean;
  onChoose: () => void;
  children: ReactNode;
}) {
  return (
    <label className="flex gap-2">
      <input type="radio" name={group} checked={checked} disabled={disabled} onChange={onChoose} />
      {children}
    </label>
  );
}

function Advanced({ record }: { record: ComponentsState }) {
  const change = useComponentChange<Record<string, string>>((patch) => api.components.set(patch));
  const [typed, setTyped] = useState<string | null>(null);
  const { runtime, settings, browser } = record;
  const path = typed ?? settings.browserPath ?? "";
  return (
    <details className="rounded border border-neutral-800 px-3 py-2 text-sm">
      <summary className="cursor-pointer">Advanced: use your own Node.js or browser</summary>
      <fieldset className="mt-2 flex flex-col gap-1">
        <legend className="font-medium">What runs your projects</legend>
        <Choice
          group="runtime"
          checked={settings.runtime !== "system"}
          onChoose={() => change.mutate({ runtime: "builtin" })}
        >
          Built into Quillmoor
          {runtime.builtin !== undefined && ` (${runtime.builtin}, also answers to node, npm and npx)`}
        </Choice>
        <Choice
          group="runtime"
          checked={settings.runtime === "system"}
          disabled={runtime.system === undefined}
          onChoose={() => change.mutate({ runtime: "system" })}
        >
          Node.js on this computer {runtime.system === undefined ? "(none found)" : `(${runtime.system})`}
        </Choice>
        {settings.runtime === "system" && runtime.active === "builtin" && (
          <p className="text-amber-300">
            Node.js is no longer found on this computer, so the built-in one is used.
          </p>
        )}
      </fieldset>
      <fieldset className="mt-3 flex flex-col gap-1">
        <legend className="font-medium">What checks that scenes load</legend>
        <Choice
          group="browser"
          checked={settings.browser !== "own"}
          onChoose={() => change.mutate({ browser: "auto" })}
        >
          Chrome, Edge, Chromium or Brave on this computer; otherwise one downloaded by Quillmoor
        </Choice>
        <Choice
          group="browser"
          checked={settings.browser === "own"}
          onChoose={() => change.mutate({ browser: "own" })}
        >
          A Chromium-based browser I choose
        </Choice>
        {settings.browser === "own" && (
          <div className="flex flex-col gap-1">
            <div className="flex gap-2">
              <input
                className="flex-1 rounded border border-neutral-700 bg-transparent px-2 py-1"
                placeholder="Full path to the browser program"
                value={path}
                onChange={(event) => setTyped(event.target.value)}
              />
              <button type="button" className={button} onClick={() => change.mutate({ browserPath: path })}>
                Use
              </button>
            </div>
            {settings.browserPath !== undefined && browser.source !== "own" && (
              <p className="text-amber-300">Not found there</p>
            )}
          </div>
        )}
      </fieldset>
      {change.error && <p className="mt-2 text-amber-300">{String(change.error)}</p>}
    </details>
  );
}

export function ComponentsSection() {
  const { data: record } = useComponents();
  if (!record) return null;
  return (
    <section className="flex flex-col gap-3">
      <h2 className="text-lg font-semibold">Components</h2>
      <p className="text-sm text-neutral-400">
        Everything a project needs comes with Quillmoor. There is nothing to install first.
      </p>
      <ul className="flex flex-col gap-2">
        <CheckedItem name="Runs your projects" ready>
          {record.runtime.active === "builtin"
            ? "Built into Quillmoor"
            : `Node.js ${record.runtime.system ?? ""} on this computer`}
        </CheckedItem>
        <BrowserRow record={record} />
      </ul>
      <Advanced record={record} />
    </section>
  );
}
