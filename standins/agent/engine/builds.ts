// Headset builds: the Android app written to Builds/<name>.apk, then installed on a ready USB
// headset when asked. States go "building", "installing", then "idle" (or "failed").
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { conflict } from "../../lib/http.ts";
import { zipArchive } from "../../lib/binaryFiles.ts";
import { isHeadsetModel, type AdbTools } from "../headset/adb.ts";

export interface BuildState {
  state: string;
  message?: string;
  app?: { path: string; size: number };
}

/** The file name a project's app gets: its name without anything a path could misread. */
export function appFileName(projectName: string): string {
  const name = projectName
    .replace(/[^A-Za-z0-9 _-]+/g, "")
    .trim()
    .replace(/\s+/g, "-");
  return name || "App";
}

/** An app package as the build writes it (a zip with a manifest naming the project). */
export async function writeApk(
  projectDir: string,
  projectName: string,
): Promise<{ path: string; size: number; file: string }> {
  const bytes = zipArchive([
    [
      "AndroidManifest.xml",
      `<manifest package="app.quillmoor.${appFileName(projectName).toLowerCase()}" />\n`,
    ],
    ["classes.dex", new Uint8Array(64)],
  ]);
  await mkdir(join(projectDir, "Builds"), { recursive: true });
  const path = `Builds/${appFileName(projectName)}.apk`;
  await writeFile(join(projectDir, path), bytes);
  return { path, size: bytes.length, file: join(projectDir, path) };
}

export class HeadsetBuilds {
  private readonly states = new Map<string, BuildState>();

  constructor(
    private readonly adb: AdbTools,
    private readonly delay: (ms: number) => number,
    private readonly holds: { headsetBuild?: Promise<void> } = {},
  ) {}

  status(projectId: string): BuildState {
    return this.states.get(projectId) ?? { state: "idle" };
  }

  start(projectId: string, projectDir: string, projectName: string, install: boolean): void {
    const current = this.status(projectId);
    if (current.state === "building" || current.state === "installing")
      throw conflict("A build is already running.");
    this.set(projectId, { state: "building", message: "Building the Android app…" });
    void this.run(projectId, projectDir, projectName, install).catch((error: unknown) =>
      this.set(projectId, {
        state: "failed",
        message: error instanceof Error ? error.message : String(error),
      }),
    );
  }

  private async run(projectId: string, projectDir: string, projectName: string, install: boolean) {
    await new Promise((resolve) => setTimeout(resolve, this.delay(2000)));
    await this.holds.headsetBuild;
    const apk = await writeApk(projectDir, projectName);
    const app = { path: apk.path, size: apk.size };
    if (!install) return this.set(projectId, { state: "idle", message: `Saved ${apk.path}.`, app });
    const headsets = (await this.adb.available())
      ? (await this.adb.devices()).filter((row) => row.state === "device" && isHeadsetModel(row.model))
      : [];
    if (headsets.length === 0)
      return this.set(projectId, {
        state: "idle",
        message: `No headset is plugged in; the app is in ${apk.path}.`,
        app,
      });
    const [headset] = headsets;
    this.set(projectId, { state: "installing", message: `Installing on ${headset.model}…`, app });
    await this.adb.run(["-s", headset.serial, "install", "-r", apk.file]);
    this.set(projectId, { state: "idle", message: `Installed on ${headset.model}.`, app });
  }

  private set(projectId: string, state: BuildState): void {
    this.states.set(projectId, state);
  }
}
