// Publishing a project to the maker's web API, and continuing a published app as a new project.
// Publishing sends the project's files as a gzip tar (what the address serves) and, for a
// forkable app, the source bundle forks start from. A fork reads that bundle as outside input.
import { readFile, stat } from "node:fs/promises";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { BUNDLE_LIMITS, BundleError, packFiles, readBundle, type ExtraFiles } from "../lib/bundle.ts";
import { conflict, HttpError } from "../lib/http.ts";
import { builtApp } from "./built-app.ts";
import { listFilms, type Film } from "./films-list.ts";
import type { ProjectFiles } from "./project-files.ts";
import type { Project, ProjectStore } from "./projects.ts";
import { escapeHtml } from "./templates.ts";

/** Folders a build writes: never published, never part of a source bundle. */
const BUILD_OUTPUT = ["dist/", "build/", "Builds/"];
/** The note a film's source bundle holds in place of its film deliveries. */
export const OMITTED_FILMS_NOTE = "OMITTED-FILMS.txt";
const TEMPLATE_ID = /^[a-z0-9][a-z0-9_-]{0,63}$/;

export interface PublishRequest {
  accessToken: string;
  title: string;
  description?: string;
  visibility: string;
  forkable: boolean;
  includeBuild: boolean;
  film?: string;
  filmRevision?: string;
}

export interface PublishResult {
  url: string;
  key?: string;
  files: number;
  bytes: number;
  build?: { bytes: number } | { problem: string };
}

/** Test settings: each step waits this long, then fails with the message when one is set. */
export interface PublishingControls {
  publish?: StepControl | null;
  fork?: StepControl | null;
}

export interface StepControl {
  delayMs?: number;
  /** The step fails with this text (502). */
  failure?: string;
}

/** What one upload holds: the files and their total size before packing. */
interface Bundle {
  tgz: Buffer;
  files: number;
  bytes: number;
}

export class Publisher {
  constructor(
    private readonly files: ProjectFiles,
    private readonly hostedUrl: string | undefined,
    private readonly controls: PublishingControls = {},
  ) {}

  async publish(project: Project, root: string, request: PublishRequest): Promise<PublishResult> {
    await runControl(this.controls.publish);
    const hostedUrl = this.requireWebApi("Publishing");
    const film = request.film ? await chosenFilm(root, request.film, request.filmRevision) : undefined;
    const sources = await this.sourceFiles(root);
    const live = film ? await filmPlayer(root, film) : await bundle(root, sources);
    const source = request.forkable ? (film ? await filmSource(root, sources) : live) : undefined;
    const build = request.includeBuild && !film ? await buildAnswer(root) : undefined;

    const app = await webApiCall<{ id: string; url: string; key?: string }>(
      hostedUrl,
      "POST",
      "/api/apps",
      request,
      {
        body: JSON.stringify({
          projectId: project.id,
          template: project.template,
          title: request.title,
          description: request.description,
          visibility: request.visibility === "public" ? "public" : "private",
          forkable: request.forkable,
          files: live.files,
          bytes: live.bytes,
          ...(build && "bytes" in build ? { build } : {}),
        }),
        type: "application/json",
      },
    );
    const appPath = `/api/apps/${encodeURIComponent(app.id)}`;
    await webApiCall(hostedUrl, "PUT", `${appPath}/site`, request, {
      body: live.tgz,
      type: "application/gzip",
    });
    if (source)
      await webApiCall(hostedUrl, "PUT", `${appPath}/bundle`, request, {
        body: source.tgz,
        type: "application/gzip",
      });
    return {
      url: app.url,
      ...(app.key ? { key: app.key } : {}),
      files: live.files,
      bytes: live.bytes,
      ...(build ? { build } : {}),
    };
  }

  /**
   * Makes a new project from a published app's source bundle: its title and template, its files
   * written through the project path rules, then its packages installed. A bundle that breaks
   * the rules or the limits fails the fork, and the half-made project is removed.
   */
  async fork(projects: ProjectStore, appId: string, accessToken: string | undefined): Promise<Project> {
    await runControl(this.controls.fork);
    const hostedUrl = this.requireWebApi("Forking");
    const res = await fetch(`${hostedUrl}/api/apps/${encodeURIComponent(appId)}/bundle`, {
      headers: accessToken ? { authorization: `Bearer ${accessToken}` } : {},
    });
    if (!res.ok) {
      const answer = (await res.json().catch(() => ({}))) as { error?: string };
      throw new HttpError(
        res.status === 404 || res.status === 403 ? res.status : 502,
        answer.error ?? `fetching the app failed with status ${res.status}`,
      );
    }
    const tgz = await readCapped(res, BUNDLE_LIMITS.bytes);
    const title = decodeURIComponent(res.headers.get("x-quillmoor-title") ?? "") || appId;
    const template = res.headers.get("x-quillmoor-template") ?? "";
    return projects.create(
      title,
      TEMPLATE_ID.test(template) ? template : "blank",
      `Continue from published app ${appId}`,
      async (dir) => {
        await readBundle(tgz, async (path, data) => void (await this.files.write(dir, path, data))).catch(
          (error: unknown) => {
            if (error instanceof BundleError)
              throw new HttpError(422, `The published app cannot be used: ${error.message}.`);
            throw error;
          },
        );
      },
    );
  }

  /** Every file a publish may send: version control, dependencies and build output left out. */
  private async sourceFiles(root: string): Promise<string[]> {
    const all = await this.files.list(root);
    return all.filter((path) => !BUILD_OUTPUT.some((folder) => path.startsWith(folder)));
  }

  private requireWebApi(what: string): string {
    if (!this.hostedUrl) throw new HttpError(503, `${what} is not available yet: this agent has no web API.`);
    return this.hostedUrl;
  }
}

async function runControl(control: StepControl | null | undefined): Promise<void> {
  if (!control) return;
  if (control.delayMs) await sleep(control.delayMs);
  if (control.failure) throw new HttpError(502, control.failure);
}

async function chosenFilm(root: string, path: string, revision: string | undefined): Promise<Film> {
  const film = (await listFilms(root)).find((candidate) => candidate.path === path);
  if (!film || film.revision !== revision)
    throw conflict(
      "The film changed since the list was read: refresh the list and publish again.",
      "film_changed",
    );
  return film;
}

async function bundle(root: string, paths: string[], extra: ExtraFiles = {}): Promise<Bundle> {
  const sizes = await Promise.all(paths.map(async (path) => (await stat(join(root, path))).size));
  const extraSizes = Object.values(extra).map((content) => Buffer.byteLength(content));
  return {
    tgz: await packFiles(root, paths, extra),
    files: sizes.length + extraSizes.length,
    bytes: [...sizes, ...extraSizes].reduce((sum, size) => sum + size, 0),
  };
}

/** A page that plays the film, with the video beside it. */
async function filmPlayer(root: string, film: Film): Promise<Bundle> {
  const name = film.delivery.video.split("/").at(-1)!;
  const title = escapeHtml(film.delivery.title);
  const page = `<!doctype html>
<html>
  <head>
    <meta charset="utf-8" />
    <title>${title}</title>
  </head>
  <body>
    <h1>${title}</h1>
    <video src="./video/${escapeHtml(name)}" controls playsinline></video>
  </body>
</html>
`;
  return bundle(root, [], {
    "index.html": page,
    [`video/${name}`]: await readFile(join(root, film.delivery.video)),
  });
}

/** The project's source without its film deliveries, which can be rendered again, and a note listing them. */
async function filmSource(root: string, sources: string[]): Promise<Bundle> {
  const folders = (await listFilms(root)).map((film) => `${film.folder}/`);
  const kept = sources.filter((path) => !folders.some((folder) => path.startsWith(folder)));
  const note = `Film deliveries left out of this bundle (render them again to get them back):\n${folders
    .map((folder) => `- ${folder}\n`)
    .join("")}`;
  return bundle(root, kept, { [OMITTED_FILMS_NOTE]: note });
}

async function buildAnswer(root: string): Promise<{ bytes: number } | { problem: string }> {
  const app = await builtApp(root);
  return app
    ? { bytes: app.bytes }
    : { problem: "There is no headset build yet: choose Build for headset first, then publish again." };
}

async function webApiCall<T>(
  hostedUrl: string,
  method: string,
  path: string,
  request: PublishRequest,
  send: { body: string | Buffer; type: string },
): Promise<T> {
  const res = await fetch(`${hostedUrl}${path}`, {
    method,
    headers: { authorization: `Bearer ${request.accessToken}`, "content-type": send.type },
    body: typeof send.body === "string" ? send.body : new Uint8Array(send.body),
  });
  const text = await res.text();
  const answer = (text ? JSON.parse(text) : {}) as T & { error?: string };
  if (res.status === 401) throw new HttpError(401, "Sign in again to publish.");
  if (!res.ok) throw new HttpError(502, answer.error ?? `publishing failed with status ${res.status}`);
  return answer;
}

/** The answer's body, refused once it grows past the limit. */
async function readCapped(res: Response, limit: number): Promise<Buffer> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of res.body ?? []) {
    size += chunk.length;
    if (size > limit) throw new HttpError(422, "The published app cannot be used: its bundle is too large.");
    chunks.push(Buffer.from(chunk));
  }
  return Buffer.concat(chunks);
}
