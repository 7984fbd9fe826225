// What runs projects and what checks that scenes load: the stand-in's own Node, the `node` on PATH,
// a browser found on PATH or named by the user, and a timed download of one.
import { execFile } from "node:child_process";
import { access, chmod, constants, mkdir, stat } from "node:fs/promises";
import { delimiter, isAbsolute, join } from "node:path";
import { promisify } from "node:util";
import { badRequest, optionalBoolean, optionalInteger, optionalText, type Router } from "../../lib/http.ts";
import { writeFileAtomic } from "../../lib/files.ts";
import type { AgentContext } from "../context.ts";

const BROWSER_NAMES = [
  "google-chrome",
  "google-chrome-stable",
  "chromium",
  "chromium-browser",
  "brave-browser",
  "microsoft-edge",
];
const DOWNLOAD_BYTES = 150_000_000;
const DOWNLOADED_VERSION = "131.0.6778.85";

/** Whether the path names a file this user may run (a folder is not a program). */
export async function isExecutableFile(path: string): Promise<boolean> {
  try {
    if (!isAbsolute(path) || !(await stat(path)).isFile()) return false;
    await access(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

async function onPath(names: readonly string[]): Promise<string | undefined> {
  for (const dir of (process.env.PATH ?? "").split(delimiter).filter(Boolean)) {
    for (const name of names) if (await isExecutableFile(join(dir, name))) return join(dir, name);
  }
  return undefined;
}

async function systemNode(): Promise<string | undefined> {
  try {
    const { stdout } = await promisify(execFile)("node", ["--version"], { timeout: 5000 });
    return stdout.trim().replace(/^v/, "") || undefined;
  } catch {
    return undefined;
  }
}

interface Download {
  status: "idle" | "downloading" | "unpacking" | "done" | "failed";
  done: number;
  total?: number;
  error?: string;
}

export function componentRoutes(router: Router, ctx: AgentContext, delay: (ms: number) => number): void {
  const control = { downloadMs: 4000, downloadFails: false, hideFoundBrowser: false };
  const settings: { runtime: string; browser: string; browserPath?: string } = {
    runtime: "builtin",
    browser: "auto",
  };
  const downloadedPath = join(ctx.stateDir, "browser", "chrome");
  let download: Download = { status: "idle", done: 0 };
  let downloaded = false;
  // Asked on the first request rather than at start, so starting does not wait on a child process.
  let systemNodeAsked: Promise<string | undefined> | undefined;
  const systemNodeVersion = () => (systemNodeAsked ??= systemNode());

  async function record() {
    const system = await systemNodeVersion();
    const own =
      settings.browser === "own" &&
      settings.browserPath !== undefined &&
      (await isExecutableFile(settings.browserPath));
    const found = control.hideFoundBrowser ? undefined : await onPath(BROWSER_NAMES);
    const browser = own
      ? { source: "own", path: settings.browserPath }
      : downloaded
        ? { source: "downloaded", version: DOWNLOADED_VERSION, path: downloadedPath }
        : found
          ? { source: "system", path: found }
          : { source: "none" };
    return {
      runtime: {
        active: settings.runtime === "system" && system ? "system" : "builtin",
        builtin: process.versions.node,
        ...(system ? { system } : {}),
      },
      browser: { ...browser, download: { ...download } },
      settings: { ...settings },
    };
  }

  function runDownload() {
    const steps = 10;
    const step = delay(control.downloadMs) / (steps + 1);
    download = { status: "downloading", done: 0, total: DOWNLOAD_BYTES };
    let taken = 0;
    const timer = setInterval(async () => {
      taken += 1;
      if (taken < steps) {
        download = { ...download, done: Math.round((DOWNLOAD_BYTES * taken) / steps) };
        if (control.downloadFails && taken === steps / 2)
          finish({
            status: "failed",
            done: download.done,
            total: DOWNLOAD_BYTES,
            error: "the download was cut off",
          });
        return;
      }
      if (download.status === "downloading") {
        download = { status: "unpacking", done: DOWNLOAD_BYTES, total: DOWNLOAD_BYTES };
        return;
      }
      await mkdir(join(ctx.stateDir, "browser"), { recursive: true });
      await writeFileAtomic(downloadedPath, "#!/bin/sh\nexit 0\n");
      await chmod(downloadedPath, 0o755);
      downloaded = true;
      finish({ status: "done", done: DOWNLOAD_BYTES, total: DOWNLOAD_BYTES });
    }, step);
    timer.unref();
    function finish(end: Download) {
      clearInterval(timer);
      download = end;
    }
  }

  router.get("/components", () => record());
  router.put("/components", async ({ json }) => {
    const patch = await json();
    const runtime = optionalText(patch.runtime, "runtime");
    if (runtime !== undefined && runtime !== "builtin" && runtime !== "system")
      throw badRequest("runtime must be builtin or system");
    if (runtime === "system" && !(await systemNodeVersion()))
      throw badRequest("no Node.js was found on this computer");
    const browser = optionalText(patch.browser, "browser");
    if (browser !== undefined && browser !== "auto" && browser !== "own")
      throw badRequest("browser must be auto or own");
    const browserPath = optionalText(patch.browserPath, "browserPath");
    if (browserPath !== undefined && !isAbsolute(browserPath.trim()))
      throw badRequest("browserPath must be a full path");
    if (runtime !== undefined) settings.runtime = runtime;
    if (browser !== undefined) settings.browser = browser;
    if (browserPath !== undefined) settings.browserPath = browserPath.trim();
    return record();
  });
  router.post("/components/browser/install", () => {
    if (download.status !== "downloading" && download.status !== "unpacking") runDownload();
    return record();
  });

  router.post("/control/components", async ({ json }) => {
    const body = await json();
    control.downloadMs = optionalInteger(body.downloadMs, "downloadMs") ?? control.downloadMs;
    control.downloadFails = optionalBoolean(body.downloadFails, "downloadFails") ?? control.downloadFails;
    control.hideFoundBrowser =
      optionalBoolean(body.hideFoundBrowser, "hideFoundBrowser") ?? control.hideFoundBrowser;
  });
}
