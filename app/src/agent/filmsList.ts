// The project's rendered films, as the publish dialog offers them. Read member by member: a film
// without a path is left out.
import { escaped } from "./endpoint";
import { outside } from "./outside";
import { agentJson } from "./request";

export interface FilmDelivery {
  title: string;
  projection: string;
  stereo: string;
  download: boolean;
  video?: string;
}

export interface FilmEntry {
  path: string;
  revision: string;
  delivery: FilmDelivery;
}

function readFilm(raw: unknown): FilmEntry | undefined {
  const film = outside(raw);
  const path = film.text("path");
  if (path === undefined) return undefined;
  const delivery = film.record("delivery");
  return {
    path,
    revision: film.text("revision") ?? "",
    delivery: {
      title: delivery.text("title") ?? path,
      projection: delivery.text("projection") ?? "flat",
      stereo: delivery.text("stereo") ?? "mono",
      download: delivery.boolean("download") ?? false,
      video: delivery.text("video"),
    },
  };
}

export async function listFilms(id: string): Promise<FilmEntry[]> {
  return outside(await agentJson(`/projects/${escaped(id)}/films`)).list("films", readFilm);
}

export const filmListKeys = {
  deliveries: (id: string) => ["film-deliveries", id] as const,
};
