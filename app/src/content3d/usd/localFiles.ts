// The `local:` scheme: project files held in memory, named by their project-relative path.
import type { UsdFiles } from "./types";

/** Backslashes become "/", any run of leading "./" and "/" is removed. */
export function normalizeProjectPath(path: string): string {
  return path.replace(/\\/g, "/").replace(/^(?:\.\/|\/)+/, "");
}

/** `local:///<path>`, each segment URI-encoded. */
export function localUrl(path: string): string {
  return `local:///${path.split("/").map(encodeURIComponent).join("/")}`;
}

/** The project path a `local:` URL names, or undefined when it cannot be decoded. */
export function localPathOf(url: string): string | undefined {
  const match = /^local:\/\/\/?(.*)$/s.exec(url.replace(/[?#].*$/s, ""));
  if (!match) return undefined;
  try {
    return decodeURIComponent(match[1]);
  } catch {
    return undefined;
  }
}

/** A files map keyed by normalised paths, in a record where no key is inherited. */
export function normalizeFiles(files: UsdFiles): UsdFiles {
  const normalized: UsdFiles = Object.create(null);
  for (const [path, value] of Object.entries(files)) normalized[normalizeProjectPath(path)] = value;
  return normalized;
}

export function serveLocalFile(files: UsdFiles, url: string): Response {
  const path = localPathOf(url);
  if (path === undefined || !Object.hasOwn(files, path)) return new Response(null, { status: 404 });
  const body = files[path];
  return new Response(body instanceof Uint8Array ? body.slice() : body, {
    status: 200,
  });
}
