// The project's saved films: each `public/films/<folder>/film.film.json` naming its video beside it.
import { createHash } from "node:crypto";
import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";

export const FILMS_FOLDER = "public/films";
/** Each film's manifest in its folder: its delivery record, written when the film is saved. */
export const FILM_MANIFEST = "film.film.json";

export interface FilmDelivery {
  title: string;
  projection: string;
  stereo: string;
  /** True when a native headset video is offered for download. */
  download: boolean;
  /** The video's project path. */
  video: string;
}

export interface Film {
  /** The manifest's project path. */
  path: string;
  /** Changes whenever the manifest or the video changes. */
  revision: string;
  delivery: FilmDelivery;
  /** The project path of the folder that holds it. */
  folder: string;
}

/** Every film whose manifest reads and whose video is there, by folder name. */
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
  const path = `${folder}/${FILM_MANIFEST}`;
  const record = await readFile(join(root, path)).catch(() => undefined);
  if (!record) return undefined;
  let fields: Record<string, unknown>;
  try {
    const manifest = JSON.parse(record.toString("utf8")) as { delivery?: unknown };
    fields =
      typeof manifest.delivery === "object" && manifest.delivery !== null
        ? (manifest.delivery as Record<string, unknown>)
        : {};
  } catch {
    // A manifest edited by hand into something unreadable is left out.
    return undefined;
  }
  const video = typeof fields.video === "string" ? fields.video : undefined;
  if (!video || !video.startsWith(`${folder}/`) || video.includes("..")) return undefined;
  const bytes = await readFile(join(root, video)).catch(() => undefined);
  if (!bytes) return undefined;
  const hash = createHash("sha256").update(record).update(bytes);
  return {
    path,
    revision: hash.digest("hex").slice(0, 16),
    folder,
    delivery: {
      title: typeof fields.title === "string" ? fields.title : folder.split("/").at(-1)!,
      projection: typeof fields.projection === "string" ? fields.projection : "flat",
      stereo: typeof fields.stereo === "string" ? fields.stereo : "mono",
      download: fields.download === true,
      video,
    },
  };
}
