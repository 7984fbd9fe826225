// Films saved in a project: the encoded video kept as sent, its manifest and a small player beside
// it, the saved list, and the Apple movie encoders, which exist only on a Mac (a setting stands in).
import {
  badRequest,
  conflict,
  HttpError,
  optionalBoolean,
  readBody,
  text,
  type Router,
} from "../../lib/http.ts";
import type { AgentContext } from "../context.ts";
import { revisionOf } from "../takes.ts";
import { FILM_MANIFEST, FILMS_FOLDER, listFilms } from "../films-list.ts";

export const MAX_FILM_BYTES = 200_000_000;
const unavailableReason = "Apple spatial and 360° movies are encoded on a Mac with macOS 26 or later.";

interface FilmSettings {
  appleEncoders: boolean;
}

function containerOf(bytes: Buffer): "mp4" | "webm" {
  if (bytes.length >= 8 && bytes.toString("latin1", 4, 8) === "ftyp") return "mp4";
  if (bytes.length >= 4 && bytes.readUInt32BE(0) === 0x1a45dfa3) return "webm";
  throw badRequest("the film must be an MP4 or a WebM file");
}

/** Letters, digits, `-` and `_` of the title; a folder name that cannot leave the films folder. */
export function filmFolderName(title: unknown): string {
  const name = (typeof title === "string" ? title : "").replace(/[^A-Za-z0-9_-]/g, "");
  return name === "" ? "film" : name.slice(0, 80);
}

function readMetadata(raw: string | null): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(raw ?? "");
    if (typeof value === "object" && value !== null && !Array.isArray(value))
      return value as Record<string, unknown>;
  } catch {
    // answered below
  }
  throw badRequest("metadata must be a JSON record");
}

const escapeHtml = (value: string) => value.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

function playerPage(title: string, video: string): string {
  return `<!doctype html>
<html>
  <head><meta charset="utf-8" /><title>${escapeHtml(title)}</title></head>
  <body style="margin:0;background:#000">
    <video src="./${escapeHtml(video)}" controls playsinline style="width:100%;height:100vh"></video>
  </body>
</html>
`;
}

export function filmRoutes(router: Router, ctx: AgentContext): void {
  const { projects, files } = ctx;
  const settings: FilmSettings = { appleEncoders: false };

  const write = async (root: string, path: string, data: string | Buffer) => {
    const { before } = await files.write(root, path, data);
    return typeof data === "string"
      ? { type: "fragment_update", filePath: path, code: data, before: before?.toString("utf8") ?? null }
      : { type: "file_change", filePath: path };
  };

  router.post("/projects/:id/films", async ({ params, query, req }) => {
    const root = projects.dir(params.id);
    const metadata = readMetadata(query.get("metadata"));
    const video = await readBody(req, MAX_FILM_BYTES).catch((error: unknown) => {
      if (error instanceof HttpError && error.status === 413)
        throw new HttpError(413, "Films are limited to 200 MB.");
      throw error;
    });
    const container = containerOf(video);
    const name = filmFolderName(metadata.title);
    const folder = `${FILMS_FOLDER}/${name}`;
    const videoPath = `${folder}/${name}.${container}`;
    const videoRevision = revisionOf(video);
    const delivery = {
      title: typeof metadata.title === "string" ? metadata.title : name,
      projection: metadata.projection === "equirectangular-360" ? "equirectangular-360" : "flat",
      stereo: metadata.stereo === "left-right" ? "left-right" : "mono",
      ...(typeof metadata.baselineMm === "number" && { baselineMm: metadata.baselineMm }),
      ...(typeof metadata.horizontalFovDegrees === "number" && {
        horizontalFovDegrees: metadata.horizontalFovDegrees,
      }),
      // No native headset video is made here: nothing is offered for download.
      download: false,
      video: videoPath,
    };
    const manifestPath = `${folder}/${FILM_MANIFEST}`;
    const manifest = `${JSON.stringify({ version: 1, videoRevision, delivery }, null, 2)}\n`;
    const events = [
      await write(root, videoPath, video),
      await write(root, manifestPath, manifest),
      await write(root, `${folder}/index.html`, playerPage(delivery.title, `${name}.${container}`)),
    ];
    return { path: manifestPath, revision: revisionOf(manifest), videoRevision, delivery, events };
  });

  router.get("/projects/:id/films", async ({ params }) => {
    const films = await listFilms(projects.dir(params.id));
    return { films: films.map(({ path, revision, delivery }) => ({ path, revision, delivery })) };
  });

  const status = () =>
    settings.appleEncoders ? { available: true } : { available: false, reason: unavailableReason };
  router.get("/spatial-video/status", status);
  router.get("/projected-video/status", status);

  router.post("/projects/:id/spatial-video", async ({ params, json }) => {
    if (!settings.appleEncoders) throw conflict(unavailableReason, "unavailable");
    const root = projects.dir(params.id);
    const body = await json();
    const source = text(body.source, "source");
    const output = text(body.output, "output");
    if (!source.endsWith(".mp4") || !/\.(spatial|360)\.mov$/.test(output)) {
      throw badRequest("source must be an MP4 and output a .spatial.mov or .360.mov file");
    }
    const bytes = await files.read(root, source);
    if (bytes === null) throw badRequest("the source film does not exist");
    if (body.sourceRevision !== undefined && body.sourceRevision !== revisionOf(bytes)) {
      throw conflict("The film changed since it was saved. Export it again.", "stale_revision");
    }
    const event = await write(root, output, bytes);
    return {
      output,
      warnings: ["This computer copies the MP4 in place of an Apple movie."],
      events: [event],
    };
  });

  router.post("/control/films", async ({ json }) => {
    const body = await json();
    const apple = optionalBoolean(body.appleEncoders, "appleEncoders");
    if (apple !== undefined) settings.appleEncoders = apple;
  });
}
