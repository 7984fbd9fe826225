// What published apps serve and what their forks start from: the live files of each app, kept
// unpacked, and the source bundle people may continue from, kept as it was uploaded.
import type { IncomingMessage, ServerResponse } from "node:http";
import { BundleError, packFiles, readBundle } from "../lib/bundle.ts";
import { badRequest, notFound, sendError } from "../lib/http.ts";
import { mediaType } from "../agent/assets.ts";
import type { PublishedApp } from "./records.ts";

export interface AppFiles {
  /** Path to bytes of what the app's address serves. */
  live: Map<string, Buffer>;
  /** The gzip tar its forks start from; absent when the maker sent none. */
  source?: Buffer;
}

const LIVE_PREFIX = "/live/";

/** The app's own address on this site: a folder named after its slug. */
export const liveAddress = (siteUrl: string, slug: string) => `${siteUrl}${LIVE_PREFIX}${slug}/`;

export class AppBundles {
  private readonly files = new Map<string, AppFiles>();

  async setLive(appId: string, tgz: Buffer): Promise<{ files: number; bytes: number }> {
    const live = new Map<string, Buffer>();
    const read = await readBundle(tgz, async (path, data) => void live.set(path, data)).catch((error) => {
      throw error instanceof BundleError
        ? badRequest(`The bundle cannot be served: ${error.message}.`)
        : error;
    });
    this.entry(appId).live = live;
    return read;
  }

  setSource(appId: string, tgz: Buffer): void {
    this.entry(appId).source = tgz;
  }

  /** Packs files from memory as both the live files and the source of an app (seeds). */
  async seed(appId: string, files: Record<string, string | Buffer>): Promise<void> {
    const tgz = await packFiles(".", [], files);
    await this.setLive(appId, tgz);
    this.setSource(appId, tgz);
  }

  source(appId: string): Buffer | undefined {
    return this.files.get(appId)?.source;
  }

  has(appId: string): boolean {
    return (this.files.get(appId)?.live.size ?? 0) > 0;
  }

  /** The served file for a path under the address; `public/` stands in for the root as a build would. */
  file(appId: string, path: string): Buffer | undefined {
    const live = this.files.get(appId)?.live;
    const wanted = path === "" || path.endsWith("/") ? `${path}index.html` : path;
    return live?.get(wanted) ?? live?.get(`public/${wanted}`);
  }

  hasCover(appId: string): boolean {
    return this.file(appId, "cover.png") !== undefined;
  }

  remove(appId: string): void {
    this.files.delete(appId);
  }

  /**
   * Serves `/live/<slug>/…` from the app with that slug; a private app only with its key in `k`.
   * Returns false for any other path.
   */
  serve(apps: Iterable<PublishedApp>, req: IncomingMessage, res: ServerResponse, url: URL): boolean {
    if (!url.pathname.startsWith(LIVE_PREFIX)) return false;
    try {
      const [slug, ...rest] = url.pathname.slice(LIVE_PREFIX.length).split("/");
      const app = [...apps].find((candidate) => candidate.slug === slug && candidate.status === "live");
      if (!app || req.method !== "GET") throw notFound("No app lives at this address.");
      if (app.visibility === "private" && url.searchParams.get("k") !== app.key)
        throw notFound("No app lives at this address.");
      const path = decodeURIComponent(rest.join("/"));
      const bytes = this.file(app.id, path);
      if (!bytes) throw notFound(`not found: ${path}`);
      res.writeHead(200, { "content-type": mediaType(path || "index.html"), "content-length": bytes.length });
      res.end(bytes);
    } catch (error) {
      sendError(res, error);
    }
    return true;
  }

  private entry(appId: string): AppFiles {
    let entry = this.files.get(appId);
    if (!entry) this.files.set(appId, (entry = { live: new Map() }));
    return entry;
  }
}
