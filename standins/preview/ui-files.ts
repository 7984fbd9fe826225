// What the preview page's designer end reads: the kit's layout with each interface's measurements,
// a version of the scene that changes with its files, and the page script itself.
import { createHash } from "node:crypto";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { resolveInProject } from "../agent/paths.ts";
import { measureInterface, uiPartsFromJsx } from "./ui-layout.ts";

const SCENE_FILE = "App.jsx";
const WATCHED = [SCENE_FILE, "lib/theme.js"];

export const UI_SCRIPT = readFile(join(import.meta.dirname, "ui-design.js"), "utf8");

async function readText(projectDir: string, path: string): Promise<string> {
  return readFile(await resolveInProject(projectDir, path), "utf8").catch(() => "");
}

export async function readUi(projectDir: string) {
  const parts = uiPartsFromJsx(SCENE_FILE, await readText(projectDir, SCENE_FILE));
  const measures: Record<string, unknown> = Object.create(null);
  for (const part of parts) if (part.parent === undefined) measures[part.use] = measureInterface(parts, part);
  return { parts, measures };
}

/** Changes whenever a watched file's text does. */
export async function sceneVersion(projectDir: string): Promise<string> {
  const hash = createHash("sha256");
  for (const path of WATCHED) hash.update(await readText(projectDir, path)).update("\0");
  return hash.digest("hex").slice(0, 16);
}

const changeCheckMs = 25;

export interface VersionWait {
  waitMs: number;
  cancelled: () => boolean;
  /** Called once the first look has not answered: the asker is held from then on. */
  held?: () => void;
}

/**
 * The version once it differs from `after` and has held for one look, as a development server
 * pushes a change once the write is done (a file being written reads empty or half-written):
 * looked at every 25 ms, answered as it is after `waitMs` or when `cancelled` says the asker left.
 */
export async function nextVersion(
  read: () => Promise<string>,
  after: string,
  { waitMs, cancelled, held }: VersionWait,
): Promise<string> {
  const until = Date.now() + waitMs;
  let seen = after;
  for (let look = 1; ; look++) {
    const version = await read();
    const settled = version !== after && version === seen;
    if (settled || Date.now() >= until || cancelled()) return version;
    if (look === 1) held?.();
    seen = version;
    await new Promise((resolve) => setTimeout(resolve, changeCheckMs));
  }
}

export function nextSceneVersion(projectDir: string, after: string, options: VersionWait) {
  return nextVersion(() => sceneVersion(projectDir), after, options);
}
