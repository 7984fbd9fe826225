// The project's rendered films: each `films/<folder>/delivery.json` with the video beside it.
import { createHash } from "node:crypto";
import { readdir, readFile } from "node:fs/promises";
import { extname, join } from "node:path";

export const FILMS_FOLDER = "films";
const DELIVERY_FILE = "delivery.json";
const VIDEO_TYPES = new Set([".mp4", ".webm", ".mov"]);

export interface FilmDelivery {
  title: string;
  projection: string;
  stereo: string;
  download: boolean;
  /** The video's project path. */
  video: string;
}

export interface Film {
  /** The video's project path. */
  path: string;
  /** Changes whenever the delivery record or the video changes. */
  revision: string;
  delivery: FilmDelivery;
  /** The project path of the folder that holds it. */
  folder: string;
}

/** Every film with a readable delivery record and a video, by folder name. */
export async function listFilms(root: string): Promise<Film[]> {
  const folders = await readdir(join(root, FILMS_FOLDER), { withFileTypes: true }).catch(() => []);
  const films: Film[] = [];
  for (const folder of folders
    .filter((entry) => entry.isDirectory())
    .map((entry) => entry.name)
    .sort()) {
    const film = await readFilm(root, `${FILMS_FOLDER}/${folder}`);
    if (film) films.push(film);
  }
  return films;
}

async function readFilm(root: string, folder: string): Promise<Film | undefined> {
  const entries = await readdir(join(root, folder), { withFileTypes: true });
  const video = entries
    .filter((entry) => entry.isFile() && VIDEO_TYPES.has(extname(entry.name).toLowerCase()))
    .map((entry) => entry.name)
    .sort()[0];
  const record = await readFile(join(root, folder, DELIVERY_FILE)).catch(() => undefined);
  if (!video || !record) return undefined;
  let fields: Record<string, unknown>;
  try {
    fields = JSON.parse(record.toString("utf8")) as Record<string, unknown>;
  } catch {
    return undefined;
  }
  const path = `${folder}/${video}`;
  const hash = createHash("sha256")
    .update(record)
    .update(await readFile(join(root, path)));
  return {
    path,
    revision: hash.digest("hex").slice(0, 16),
    folder,
    delivery: {
      title: typeof fields.title === "string" ? fields.title : video,
      projection: typeof fields.projection === "string" ? fields.projection : "flat",
      stereo: typeof fields.stereo === "string" ? fields.stereo : "mono",
      download: fields.download === true,
      video: path,
    },
  };
}
