// Splat worlds of a project: one folder each under `public/worlds/<name>/`, holding the splat and
// its `world.json`, where the app and the agent's prompts find them.
import { lstat, readFile } from "node:fs/promises";
import { basename, extname, isAbsolute } from "node:path";
import { badRequest, notFound } from "../lib/http.ts";
import type { ProjectFiles } from "./project-files.ts";

export const FOLDER = "public/worlds";
export const SETTINGS = "world.json";
const TYPES = ["spz", "ply", "splat", "sog"];
const MAX_BYTES = 256 * 1024 * 1024;
const NAME = /^[a-z0-9][a-z0-9-]{0,59}$/;

export interface WorldSettings {
  splat: string;
  yUp: boolean;
  own: boolean;
  prompt?: string;
  /** The solid geometry to walk on, when the world has one. */
  collider?: string;
}

export class Worlds {
  constructor(private readonly files: ProjectFiles) {}

  async list(root: string) {
    const names = new Set<string>();
    for (const path of await this.files.list(root)) {
      if (!path.startsWith(`${FOLDER}/`)) continue;
      const [name, file, ...deeper] = path.slice(FOLDER.length + 1).split("/");
      if (file === SETTINGS && deeper.length === 0) names.add(name);
    }
    const worlds = [];
    for (const name of [...names].sort()) {
      const settings = await this.settings(root, name);
      if (!settings) continue;
      const splat = await this.files.read(root, `${FOLDER}/${name}/${settings.splat}`);
      if (splat === null) continue;
      const collider = settings.collider
        ? (await this.files.read(root, `${FOLDER}/${name}/${settings.collider}`)) !== null
        : false;
      worlds.push({
        name,
        ...(settings.prompt ? { prompt: settings.prompt } : {}),
        own: settings.own,
        bytes: splat.length,
        collider,
      });
    }
    return { worlds, maxBytes: MAX_BYTES, types: TYPES };
  }

  /** Copies a splat file the person picked on this computer into a world folder of its own. */
  async add(root: string, file: string, yUp: boolean): Promise<void> {
    if (!isAbsolute(file)) throw badRequest("file must be an absolute path");
    const type = extname(file).slice(1).toLowerCase();
    if (!TYPES.includes(type)) throw badRequest(`unsupported world file: use ${TYPES.join(", ")}`);
    const info = await lstat(file).catch(() => undefined);
    if (!info?.isFile()) throw badRequest(`not a regular file: ${file}`);
    if (info.size > MAX_BYTES) throw badRequest("this world is larger than the largest accepted splat file");
    const name = await freeWorldName(this.files, root, worldName(basename(file, extname(file))));
    await this.write(root, name, `${name}.${type}`, await readFile(file), { yUp, own: true });
  }

  async remove(root: string, name: string): Promise<void> {
    const settings = NAME.test(name) ? await this.settings(root, name) : null;
    if (!settings) throw notFound(`world not found: ${name}`);
    if (!settings.own) throw badRequest("only your own worlds can be removed");
    for (const file of [settings.splat, settings.collider, SETTINGS]) {
      if (file) await this.files.remove(root, `${FOLDER}/${name}/${file}`);
    }
  }

  private async write(
    root: string,
    name: string,
    splatFile: string,
    splat: Uint8Array,
    settings: Omit<WorldSettings, "splat">,
  ): Promise<void> {
    await this.files.write(root, `${FOLDER}/${name}/${splatFile}`, splat);
    await this.files.write(
      root,
      `${FOLDER}/${name}/${SETTINGS}`,
      worldSettingsText({ splat: splatFile, ...settings }),
    );
  }

  /** A world's settings; a missing or unreadable file reads as no world. */
  private async settings(root: string, name: string): Promise<WorldSettings | null> {
    const bytes = await this.files.read(root, `${FOLDER}/${name}/${SETTINGS}`);
    if (bytes === null) return null;
    try {
      const parsed = JSON.parse(bytes.toString("utf8")) as Partial<WorldSettings> | null;
      if (typeof parsed?.splat !== "string" || parsed.splat.includes("/")) return null;
      return {
        splat: parsed.splat,
        yUp: parsed.yUp === true,
        own: parsed.own === true,
        ...(typeof parsed.prompt === "string" ? { prompt: parsed.prompt } : {}),
        ...(typeof parsed.collider === "string" && !parsed.collider.includes("/")
          ? { collider: parsed.collider }
          : {}),
      };
    } catch {
      return null;
    }
  }
}

export const worldSettingsText = (settings: WorldSettings) => JSON.stringify(settings, null, 2) + "\n";

/** Adding never replaces a world: a taken name gets a number. */
export async function freeWorldName(files: ProjectFiles, root: string, name: string): Promise<string> {
  const paths = await files.list(root);
  const taken = (candidate: string) => paths.some((path) => path.startsWith(`${FOLDER}/${candidate}/`));
  if (!taken(name)) return name;
  for (let n = 2; ; n++) if (!taken(`${name}-${n}`)) return `${name}-${n}`;
}

/** A folder name made from free text: lower case, digits and dashes. */
export function worldName(raw: string): string {
  return (
    raw
      .toLowerCase()
      .replace(/[^a-z0-9-]+/g, "-")
      .replace(/^-+|-+$/g, "")
      .slice(0, 40) || "world"
  );
}
