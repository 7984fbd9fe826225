import { describe, expect, it } from "vitest";
import { readComponents, type ComponentsState } from "../../../src/agent";
import {
  browserDescription,
  downloadNotice,
  progressText,
} from "../../../src/settings/components/componentTexts";

describe("download progress", () => {
  it.each([
    [{ status: "downloading", done: 50_000_000, total: 200_000_000 }, "25% of 200 MB"],
    [{ status: "downloading", done: 1 }, "Starting…"],
    [{ status: "downloading", done: 0, total: 0 }, "Starting…"],
    [{ status: "unpacking", done: 5, total: 10 }, "Unpacking…"],
  ])("%j reads %j", (download, expected) => {
    expect(progressText(download)).toBe(expected);
  });
});

describe("the browser in use", () => {
  it.each([
    [
      { source: "downloaded", version: "131.0", path: "/x/Brave" },
      "Chrome for Testing 131.0, downloaded by Quillmoor",
    ],
    [{ source: "own", path: "/usr/bin/brave" }, "The browser you chose"],
    [
      { source: "system", path: "C:\\Program Files\\Microsoft\\Edge\\msedge.exe" },
      "Microsoft Edge on this computer",
    ],
    [{ source: "system", path: "/usr/bin/brave-browser" }, "Brave on this computer"],
    [{ source: "system", path: "/usr/bin/chromium" }, "Chromium on this computer"],
    [{ source: "system", path: "/usr/bin/google-chrome" }, "Google Chrome on this computer"],
  ])("%j is %j", (browser, expected) => {
    expect(browserDescription(browser)).toBe(expected);
  });
});

describe("the home notice", () => {
  const record = (browser: unknown): ComponentsState => readComponents({ browser });

  it.each([
    ["unknown", undefined, null],
    [
      "a browser present beside a failed download",
      record({ path: "/b", download: { status: "failed", error: "x" } }),
      null,
    ],
    [
      "a running download",
      record({ download: { status: "downloading", done: 1e6, total: 4e6 } }),
      "Getting the browser that checks your scenes. 25% of 4 MB You can start building now.",
    ],
    [
      "a failed download",
      record({ download: { status: "failed", error: "offline" } }),
      "The browser that checks your scenes could not be downloaded (offline). Runs still work; the check that a scene loads is skipped. Try again in Settings → Components.",
    ],
    ["no download", record({ download: { status: "idle" } }), null],
  ])("%s", (_case, state, expected) => {
    expect(downloadNotice(state)).toBe(expected);
  });
});

describe("the components record", () => {
  it("keeps members of the right type only", () => {
    expect(
      readComponents({
        runtime: { active: "system", builtin: 20, system: "22.1.0" },
        browser: { source: "own", path: ["x"], download: { status: "failed", done: "1", error: "e" } },
        settings: { runtime: "system", browser: "own", browserPath: "/b" },
      }),
    ).toEqual({
      runtime: { active: "system", system: "22.1.0" },
      browser: { source: "own", download: { status: "failed", error: "e" } },
      settings: { runtime: "system", browser: "own", browserPath: "/b" },
    });
  });
});
