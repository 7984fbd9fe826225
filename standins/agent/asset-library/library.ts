// The agent's asset library: searching the catalogue, package details with real file sizes,
// preview downloads and imports that check the bytes and land under `assets/library/` without
// replacing anything. Delay and failure settings let suites slow it down or make a call fail.
import { randomBytes } from "node:crypto";
import { link, mkdir, unlink, writeFile } from "node:fs/promises";
import { basename, dirname, extname } from "node:path";
import { badRequest, HttpError, notFound } from "../../lib/http.ts";
import { resolveInProject } from "../paths.ts";
import { Catalogue, type CatalogueAsset, type CatalogueVariant } from "./catalogue.ts";
import { checkVariantFile } from "./file-check.ts";
import { thumbnailUrl } from "./thumbnails.ts";
import { variantFile } from "./variant-files.ts";

export type LibraryCall = "search" | "detail" | "preview" | "import";

/** Test settings; the caller may change the record while the agent runs. */
export interface AssetLibrarySettings {
  /** Milliseconds each call waits first, as a distant catalogue does. */
  delayMs?: number;
  /** Calls that fail with this message (502). */
  failures?: Partial<Record<LibraryCall, string>>;
  /** Asset ids whose downloads arrive damaged. */
  damaged?: string[];
  /** Told as an import starts its delay and once it is over, however it ended. */
  onImport?: (stage: "waiting" | "ended") => void;
}

export const IMPORT_FOLDER = "assets/library";
const CACHED_FILES = 8;

function abortError(): HttpError {
  return new HttpError(499, "The download was cancelled.");
}

function wait(ms: number, signal?: AbortSignal): Promise<void> {
  if (ms <= 0) return Promise.resolve();
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      signal?.removeEventListener("abort", stop);
      resolve();
    }, ms);
    const stop = () => {
      clearTimeout(timer);
      reject(abortError());
    };
    signal?.addEventListener("abort", stop, { once: true });
  });
}

/** `name`, or `name-2`, `name-3`… before the extension. */
function candidateName(name: string, attempt: number): string {
  if (attempt === 1) return name;
  const extension = extname(name);
  return `${name.slice(0, name.length - extension.length)}-${attempt}${extension}`;
}

export class AssetLibrary {
  private made?: Catalogue;
  private readonly files = new Map<string, Promise<Buffer>>();

  constructor(
    private readonly settings: AssetLibrarySettings = {},
    private readonly size?: number,
  ) {}

  /** Made on the first call rather than at start: building it takes a noticeable while. */
  private get catalogue(): Catalogue {
    this.made ??= new Catalogue(this.size);
    return this.made;
  }

  private async begin(call: LibraryCall, signal?: AbortSignal): Promise<void> {
    await wait(this.settings.delayMs ?? 0, signal);
    const failure = this.settings.failures?.[call];
    if (failure) throw new HttpError(502, failure);
  }

  private asset(id: string): CatalogueAsset {
    const asset = this.catalogue.find(id);
    if (!asset) throw notFound(`No asset ${id} in the library.`);
    return asset;
  }

  private thumbnail(asset: CatalogueAsset): string | undefined {
    return asset.hasThumbnail ? thumbnailUrl(asset.index) : undefined;
  }

  /** A variant's bytes, kept for the last few asked so a detail and its import make them once. */
  private file(asset: CatalogueAsset, variant: CatalogueVariant): Promise<Buffer> {
    const key = `${asset.id}\n${variant.path}`;
    let file = this.files.get(key);
    if (!file) {
      file = variantFile(asset, variant);
      this.files.set(key, file);
      file.catch(() => this.files.delete(key));
      if (this.files.size > CACHED_FILES) this.files.delete(this.files.keys().next().value as string);
    }
    return file;
  }

  private async download(asset: CatalogueAsset, variant: CatalogueVariant): Promise<Buffer> {
    const bytes = await this.file(asset, variant);
    if (!this.settings.damaged?.includes(asset.id)) return bytes;
    const damaged = Buffer.from(bytes);
    damaged.fill(0x20, 0, Math.min(16, damaged.length));
    return damaged;
  }

  async search(query: string, offset: number, provider?: string, format?: string) {
    await this.begin("search");
    const { page, total, nextOffset } = this.catalogue.search(query, offset, provider, format);
    return {
      items: await Promise.all(
        page.map(async (asset) => ({
          id: asset.id,
          title: asset.title,
          ...(asset.hasThumbnail ? { thumbnail: this.thumbnail(asset) } : {}),
          provider: asset.provider,
          formats: [...new Set(asset.variants.map((v) => v.format))],
        })),
      ),
      total,
      nextOffset,
    };
  }

  async detail(id: string) {
    await this.begin("detail");
    const asset = this.asset(id);
    const variants = await Promise.all(
      asset.variants.map(async (variant) => ({
        path: variant.path,
        format: variant.format,
        bytes: (await this.file(asset, variant)).length,
        importable: variant.importable,
        ...(variant.reason ? { reason: variant.reason } : {}),
      })),
    );
    // Every package also carries its licence and a read-me.
    const extras = [`LICENSE: CC BY 4.0`, `# ${asset.title}`].map((text) => Buffer.byteLength(text));
    return {
      id: asset.id,
      title: asset.title,
      provider: asset.provider,
      description: asset.description,
      ...(asset.hasThumbnail ? { thumbnail: this.thumbnail(asset) } : {}),
      bytes: variants.reduce((sum, v) => sum + v.bytes, 0) + extras[0] + extras[1],
      files: variants.length + extras.length,
      source: `https://huggingface.co/datasets/${asset.provider === "nvidia" ? "nvidia/simready" : "scenario/assets"}/tree/main/${asset.id.split("/")[1]}`,
      ...(asset.reason ? { reason: asset.reason } : {}),
      variants,
    };
  }

  /** The listed variant of the asset; any other name is refused. */
  private variant(asset: CatalogueAsset, path: unknown): CatalogueVariant {
    const variant = asset.variants.find((v) => v.path === path);
    if (!variant) throw badRequest(`This package has no file ${String(path)}.`);
    return variant;
  }

  async preview(id: string, path: unknown, signal?: AbortSignal) {
    await this.begin("preview", signal);
    const asset = this.asset(id);
    const variant = this.variant(asset, path);
    return {
      bytes: await this.download(asset, variant),
      name: basename(variant.path),
    };
  }

  /** Downloads, checks and places one variant; the project path it landed on. */
  async import(root: string, id: string, path: unknown, signal?: AbortSignal): Promise<string> {
    const asset = this.asset(id);
    const variant = this.variant(asset, path);
    if (!variant.importable)
      throw badRequest(variant.reason ?? asset.reason ?? "This file cannot be imported.");
    this.settings.onImport?.("waiting");
    try {
      await this.begin("import", signal);
      const bytes = await this.download(asset, variant);
      await checkVariantFile(variant.format, variant.path, bytes);
      if (signal?.aborted) throw abortError();
      return await this.place(root, basename(variant.path), bytes, signal);
    } finally {
      this.settings.onImport?.("ended");
    }
  }

  /** Writes beside the target and links it in, so a reader never sees half a file and an
   * existing file is never replaced. */
  private async place(root: string, name: string, bytes: Buffer, signal?: AbortSignal): Promise<string> {
    const folder = await resolveInProject(root, `${IMPORT_FOLDER}/${name}`).then(dirname);
    await mkdir(folder, { recursive: true });
    const temporary = `${folder}/.${name}.${randomBytes(6).toString("hex")}.part`;
    await writeFile(temporary, bytes, { flag: "wx" });
    try {
      for (let attempt = 1; ; attempt += 1) {
        if (signal?.aborted) throw abortError();
        const placed = `${IMPORT_FOLDER}/${candidateName(name, attempt)}`;
        try {
          await link(temporary, await resolveInProject(root, placed));
          return placed;
        } catch (error) {
          if ((error as NodeJS.ErrnoException).code !== "EEXIST") throw error;
        }
      }
    } finally {
      await unlink(temporary).catch(() => {});
    }
  }
}
