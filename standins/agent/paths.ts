// Confines project-relative paths to their project folder.
import { realpath } from "node:fs/promises";
import { dirname, join, sep } from "node:path";
import { badRequest } from "../lib/http.ts";

const PROJECT_ID = /^[a-z0-9][a-z0-9-]{0,39}$/;

export function isProjectId(id: string): boolean {
  return PROJECT_ID.test(id);
}

/**
 * Checks the form of a project-relative path and returns its segments: forward slashes only,
 * no absolute path, drive letter, empty, `.` or `..` segment, and nothing inside `.git`.
 */
export function pathSegments(path: string): string[] {
  if (typeof path !== "string" || path === "") throw badRequest("path is required");
  if (path.includes("\0") || path.includes("\\")) throw badRequest(`path not allowed: ${path}`);
  if (path.startsWith("/") || /^[A-Za-z]:/.test(path)) throw badRequest(`path must be relative: ${path}`);
  const segments = path.split("/");
  for (const segment of segments) {
    if (segment === "" || segment === "." || segment === "..") throw badRequest(`path not allowed: ${path}`);
    if (segment.toLowerCase() === ".git") throw badRequest(`path not allowed: ${path}`);
  }
  return segments;
}

async function nearestExisting(path: string): Promise<string> {
  for (let current = path; ; current = dirname(current)) {
    try {
      return await realpath(current);
    } catch (error) {
      const code = (error as NodeJS.ErrnoException).code;
      if (code !== "ENOENT" && code !== "ENOTDIR") throw error;
      if (dirname(current) === current) throw error;
    }
  }
}

function inside(root: string, candidate: string): boolean {
  return candidate === root || candidate.startsWith(root + sep);
}

/**
 * The absolute location of a project path, after checking that neither the path nor any
 * symbolic link on its way leads out of the project folder.
 */
export async function resolveInProject(projectRoot: string, path: string): Promise<string> {
  const segments = pathSegments(path);
  const absolute = join(projectRoot, ...segments);
  const root = await realpath(projectRoot);
  const reached = await nearestExisting(absolute);
  if (!inside(root, reached)) throw badRequest(`path leaves the project: ${path}`);
  const gitDir = join(root, ".git");
  if (inside(gitDir, reached)) throw badRequest(`path not allowed: ${path}`);
  return absolute;
}
