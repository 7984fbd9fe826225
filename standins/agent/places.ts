// Where the projects live: the launcher's folder by default, the user's choice kept in the agent's
// config folder (outside the projects folder, so it is found again after a restart), or a folder fixed
// for the session by QUILLMOOR_PROJECTS_ROOT.
import { stat } from "node:fs/promises";
import { isAbsolute, join, relative, resolve } from "node:path";
import { HttpError, badRequest } from "../lib/http.ts";
import { readJsonFile, writeJsonFile } from "../lib/files.ts";
import { entriesOf, moveEntries } from "./folder-move.ts";

export interface PlacesSettings {
  /** The folder used when the user chose none. */
  defaultDir: string;
  /** Where the choice is kept. */
  configDir: string;
  /** The folder the environment fixes for this session. */
  envRoot?: string;
}

const choiceFile = (settings: PlacesSettings) => join(settings.configDir, "places.json");

/** The folder the user chose, null for the default. */
async function storedChoice(settings: PlacesSettings): Promise<string | null> {
  const stored = await readJsonFile<{ projectsRoot?: unknown }>(choiceFile(settings));
  return typeof stored?.projectsRoot === "string" ? stored.projectsRoot : null;
}

/** The projects folder this session uses. */
export async function activeProjectsDir(settings: PlacesSettings): Promise<string> {
  return settings.envRoot ?? (await storedChoice(settings)) ?? settings.defaultDir;
}

export async function placesRecord(settings: PlacesSettings) {
  return {
    projectsRoot: await activeProjectsDir(settings),
    default: settings.defaultDir,
    fromEnv: settings.envRoot !== undefined,
  };
}

const within = (outer: string, inner: string) => {
  const path = relative(outer, inner);
  return path === "" || (!path.startsWith("..") && !isAbsolute(path));
};

/** A path that names a file can never become the projects folder: the next start could not use it. */
async function refuseFile(path: string): Promise<void> {
  const found = await stat(path).catch((error: NodeJS.ErrnoException) => {
    if (error.code === "ENOENT") return undefined;
    throw error;
  });
  if (found && !found.isDirectory()) throw badRequest("that path is a file, not a folder");
}

/**
 * Changes the folder for the next start. Refused: a fixed folder, a relative path, the current
 * folder, one inside or around it, a file, and, when moving, a folder that already holds something.
 */
export async function changeProjectsDir(
  settings: PlacesSettings,
  requested: string | null,
  move: boolean,
): Promise<void> {
  if (settings.envRoot !== undefined)
    throw new HttpError(409, "the projects folder is set by QUILLMOOR_PROJECTS_ROOT for this session");
  if (requested !== null && !isAbsolute(requested)) throw badRequest("projectsRoot must be an absolute path");
  const current = resolve(await activeProjectsDir(settings));
  const target = resolve(requested ?? settings.defaultDir);
  if (target === current) throw badRequest("that is already the projects folder");
  if (within(current, target) || within(target, current))
    throw badRequest("the new folder may not be inside the current one or hold it");
  await refuseFile(target);
  if (move) {
    const existing = await entriesOf(target);
    if (existing !== undefined && existing.length > 0)
      throw new HttpError(409, "the new folder must be new or empty");
    await moveEntries(current, target);
  }
  await writeJsonFile(choiceFile(settings), {
    projectsRoot: requested === null || target === resolve(settings.defaultDir) ? null : target,
  });
}
