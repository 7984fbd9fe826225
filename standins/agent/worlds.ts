// Splat worlds of a project: files under `worlds/`, with their settings in `worlds/worlds.json`.
import { readFile, stat } from "node:fs/promises";
import { basename, extname, isAbsolute } from "node:path";
import { badRequest, notFound } from "../lib/http.ts";
import type { ProjectFiles } from "./project-files.ts";

const FOLDER = "worlds";
const INDEX = `${FOLDER}/worlds.json`;
const TYPES = ["spz", "ply", "splat", "sog"];
const MAX_BYTES = 256 * 1024 * 1024;

interface WorldEntry {
  file: string;
  yUp: boolean;
  prompt?: string;
  own: boolean;
}

export class Worlds {
  constructor(private readonly files: ProjectFiles) {}

  async list(root: string) {
    const index = await this.index(root);
    const worlds = [];
    for (const [name, entry] of index) {
      const bytes = await this.files.read(root, `${FOLDER}/${entry.file}`);
      if (bytes === null) continue;
      worlds.push({
        name,
        ...(entry.prompt ? { prompt: entry.prompt } : {}),
        own: entry.own,
        bytes: bytes.length,
        collider: false,
      });
    }
    return { worlds, maxBytes: MAX_BYTES, types: TYPES };
  }

  /** Copies a splat file that the person picked on this computer into the project. */
  async add(root: string, file: string, yUp: boolean): Promise<void> {
    if (!isAbsolute(file)) throw badRequest("file must be an absolute path");
    const type = extname(file).slice(1).toLowerCase();
    if (!TYPES.includes(type)) throw badRequest(`unsupported world file: use ${TYPES.join(", ")}`);
    const info = await stat(file).catch(() => undefined);
    if (!info?.isFile()) throw badRequest(`not a file: ${file}`);
    if (info.size > MAX_BYTES) throw badRequest("this world is larger than the largest accepted splat file");
    const name = worldName(basename(file, extname(file)));
    const index = await this.index(root);
    await this.files.write(root, `${FOLDER}/${name}.${type}`, await readFile(file));
    index.set(name, { file: `${name}.${type}`, yUp, own: true });
    await this.saveIndex(root, index);
  }

  async remove(root: string, name: string): Promise<void> {
    const index = await this.index(root);
    const entry = index.get(name);
    if (!entry) throw notFound(`world not found: ${name}`);
    if (!entry.own) throw badRequest("only your own worlds can be removed");
    await this.files.remove(root, `${FOLDER}/${entry.file}`);
    index.delete(name);
    await this.saveIndex(root, index);
  }

  /** The settings file by world name; a missing or unreadable file reads as no worlds. */
  private async index(root: string): Promise<Map<string, WorldEntry>> {
    const bytes = await this.files.read(root, INDEX);
    if (bytes === null) return new Map();
    try {
      const parsed: unknown = JSON.parse(bytes.toString("utf8"));
      if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return new Map();
      return new Map(Object.entries(parsed as Record<string, WorldEntry>));
    } catch {
      return new Map();
    }
  }

  private saveIndex(root: string, index: Map<string, WorldEntry>) {
    return this.files.write(root, INDEX, JSON.stringify(Object.fromEntries(index), null, 2) + "\n");
  }
}

function worldName(raw: string): string {
  return (
    raw
      .toLowerCase()
      .replace(/[^a-z0-9-]+/g, "-")
      .replace(/^-+|-+$/g, "")
      .slice(0, 40) || "world"
  );
}
