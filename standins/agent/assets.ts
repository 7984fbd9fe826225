// A project's assets: its media and model files by kind, adding files from this computer, and raw
// downloads typed by extension.
import { lstat, readFile, stat } from "node:fs/promises";
import { basename, extname, isAbsolute } from "node:path";
import { badRequest } from "../lib/http.ts";
import type { ProjectFiles } from "./project-files.ts";
import { resolveInProject } from "./paths.ts";

const KINDS = new Map<string, string>([
  ["glb", "model"],
  ["gltf", "model"],
  ["obj", "model"],
  ["stl", "model"],
  ["3mf", "model"],
  ["pcd", "model"],
  ["usd", "model"],
  ["usda", "model"],
  ["usdc", "model"],
  ["usdz", "model"],
  ["fbx", "model"],
  ["png", "image"],
  ["jpg", "image"],
  ["jpeg", "image"],
  ["webp", "image"],
  ["gif", "image"],
  ["svg", "image"],
  ["ktx2", "image"],
  ["hdr", "image"],
  ["mp3", "audio"],
  ["wav", "audio"],
  ["ogg", "audio"],
  ["m4a", "audio"],
  ["flac", "audio"],
  ["mp4", "video"],
  ["webm", "video"],
  ["mov", "video"],
  ["unity", "engine"],
  ["prefab", "engine"],
  ["uasset", "engine"],
  ["umap", "engine"],
]);

/** Where added files of each kind go. */
export const ASSET_FOLDERS = {
  model: "public/models",
  image: "public/images",
  audio: "public/sound",
} as const;

/** What an engine's own file is, for the list (the panel shows it in place of the size). */
const ENGINE_FILES = new Map<string, string>([
  ["unity", "Unity scene"],
  ["prefab", "Unity prefab"],
  ["uasset", "Unreal asset"],
  ["umap", "Unreal level"],
]);

const TYPES = new Map<string, string>([
  ["glb", "model/gltf-binary"],
  ["gltf", "model/gltf+json"],
  ["obj", "model/obj"],
  ["stl", "model/stl"],
  ["usdz", "model/vnd.usdz+zip"],
  ["png", "image/png"],
  ["jpg", "image/jpeg"],
  ["jpeg", "image/jpeg"],
  ["webp", "image/webp"],
  ["gif", "image/gif"],
  ["svg", "image/svg+xml"],
  ["mp3", "audio/mpeg"],
  ["wav", "audio/wav"],
  ["ogg", "audio/ogg"],
  ["mp4", "video/mp4"],
  ["webm", "video/webm"],
  ["mov", "video/quicktime"],
  ["html", "text/html; charset=utf-8"],
  ["js", "text/javascript; charset=utf-8"],
  ["css", "text/css; charset=utf-8"],
  ["json", "application/json"],
  ["txt", "text/plain; charset=utf-8"],
  ["md", "text/markdown; charset=utf-8"],
]);

const extension = (path: string) => extname(path).slice(1).toLowerCase();
export function mediaType(path: string): string {
  return TYPES.get(extension(path)) ?? "application/octet-stream";
}

export async function listAssets(files: ProjectFiles, root: string) {
  const assets = [];
  for (const path of await files.list(root)) {
    const type = extension(path);
    const kind = KINDS.get(type);
    if (!kind) continue;
    const info = await stat(await resolveInProject(root, path));
    const what = ENGINE_FILES.get(type);
    assets.push({ path, kind, modified: info.mtimeMs, bytes: info.size, ...(what ? { what } : {}) });
  }
  return { assets, folders: ASSET_FOLDERS };
}

/**
 * Copies a regular file the person picked on this computer into its kind's folder under a name no
 * file there has yet; other files are refused.
 */
export async function addAsset(files: ProjectFiles, root: string, source: string): Promise<{ path: string }> {
  if (!isAbsolute(source)) throw badRequest("path must be an absolute path");
  const info = await lstat(source).catch(() => undefined);
  if (!info?.isFile()) throw badRequest(`not a regular file: ${source}`);
  const kind = KINDS.get(extension(source));
  const folder =
    kind && Object.hasOwn(ASSET_FOLDERS, kind) ? ASSET_FOLDERS[kind as keyof typeof ASSET_FOLDERS] : "";
  if (!folder) throw badRequest(`not a model, image or sound file: ${basename(source)}`);
  const name =
    basename(source)
      .replace(/[^A-Za-z0-9._-]+/g, "-")
      .replace(/^\.+/, "") || "asset";
  let path = `${folder}/${name}`;
  for (let n = 2; (await files.read(root, path)) !== null; n++) {
    path = `${folder}/${basename(name, extname(name))}-${n}${extname(name)}`;
  }
  await files.write(root, path, await readFile(source));
  return { path };
}
