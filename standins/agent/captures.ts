// The projects' captures and pictures, kept beside the projects in the agent's own folder. Pictures
// come as data URLs and are checked by their decoded first bytes, not by the type they claim.
import { randomBytes } from "node:crypto";
import { mkdir, readdir, rm, stat } from "node:fs/promises";
import { join } from "node:path";
import { badRequest, HttpError, notFound } from "../lib/http.ts";
import { readOptional, writeFileAtomic } from "../lib/files.ts";

export const MAX_PICTURE_BYTES = 16 * 1024 * 1024;
/** The project picture changes at most once in this many milliseconds. */
export const PICTURE_INTERVAL_MS = 10_000;

const JPEG_START = Buffer.from([0xff, 0xd8, 0xff]);
const PNG_START = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const CAPTURE_NAME = /^capture-\d{13}-[0-9a-f]{8}\.jpg$/;
const DATA_URL = /^data:[^,]*;base64,/;

const tooLarge = (limit: number) => `the picture is larger than ${limit / (1024 * 1024)} MiB`;

export interface CaptureRecord {
  name: string;
  at: string;
  bytes: number;
}

/** The bytes of a base64 data URL of the given kind, within the size limit. */
export function pictureBytes(value: unknown, kind: "JPEG" | "PNG", limit = MAX_PICTURE_BYTES): Buffer {
  if (typeof value !== "string") throw badRequest(`the picture must be a data URL of a ${kind} image`);
  const prefix = DATA_URL.exec(value);
  if (!prefix) throw badRequest(`the picture must be a base64 data URL of a ${kind} image`);
  const encoded = value.length - prefix[0].length;
  // Checked before decoding, so an oversized body is never held twice.
  if (Math.floor((encoded * 3) / 4) > limit + 2) throw new HttpError(413, tooLarge(limit));
  const bytes = Buffer.from(value.slice(prefix[0].length), "base64");
  if (bytes.length > limit) throw new HttpError(413, tooLarge(limit));
  const start = kind === "JPEG" ? JPEG_START : PNG_START;
  if (bytes.length < start.length || !bytes.subarray(0, start.length).equals(start))
    throw badRequest(`the picture is not a ${kind} image`);
  return bytes;
}

export class CaptureStore {
  private readonly pictureChanged = new Map<string, number>();

  constructor(
    private readonly root: string,
    private readonly now: () => number = Date.now,
  ) {}

  private folder(projectId: string): string {
    return join(this.root, "captures", projectId);
  }

  private picturePath(projectId: string): string {
    return join(this.root, "pictures", `${projectId}.png`);
  }

  /** Newest first. */
  async list(projectId: string): Promise<CaptureRecord[]> {
    const names = await readdir(this.folder(projectId)).catch(() => [] as string[]);
    const records: CaptureRecord[] = [];
    for (const name of names.filter((entry) => CAPTURE_NAME.test(entry))) {
      const found = await stat(join(this.folder(projectId), name)).catch(() => undefined);
      if (!found?.isFile()) continue;
      records.push({ name, at: new Date(Number(name.slice(8, 21))).toISOString(), bytes: found.size });
    }
    return records.sort((a, b) => b.name.localeCompare(a.name));
  }

  async save(projectId: string, jpeg: Buffer): Promise<CaptureRecord> {
    const at = this.now();
    const name = `capture-${String(at).padStart(13, "0")}-${randomBytes(4).toString("hex")}.jpg`;
    await mkdir(this.folder(projectId), { recursive: true });
    await writeFileAtomic(join(this.folder(projectId), name), jpeg);
    return { name, at: new Date(at).toISOString(), bytes: jpeg.length };
  }

  /** Only names this store gave out, matched exactly. */
  private capturePath(projectId: string, name: string): string {
    if (!CAPTURE_NAME.test(name)) throw notFound("no such capture");
    return join(this.folder(projectId), name);
  }

  async image(projectId: string, name: string): Promise<Buffer> {
    const bytes = await readOptional(this.capturePath(projectId, name));
    if (bytes === null) throw notFound("no such capture");
    return bytes;
  }

  async remove(projectId: string, name: string): Promise<void> {
    const path = this.capturePath(projectId, name);
    if ((await readOptional(path)) === null) throw notFound("no such capture");
    await rm(path, { force: true });
  }

  async picture(projectId: string): Promise<Buffer> {
    const bytes = await readOptional(this.picturePath(projectId));
    if (bytes === null) throw notFound("the project has no picture yet");
    return bytes;
  }

  async setPicture(projectId: string, png: Buffer): Promise<void> {
    const now = this.now();
    const last = this.pictureChanged.get(projectId);
    if (last !== undefined && now - last < PICTURE_INTERVAL_MS) {
      const wait = Math.ceil((PICTURE_INTERVAL_MS - (now - last)) / 1000);
      throw new HttpError(
        429,
        `The project's picture was changed moments ago. It can change once in ten seconds: try again in ${wait} s.`,
        "picture_rate",
      );
    }
    this.pictureChanged.set(projectId, now);
    await mkdir(join(this.root, "pictures"), { recursive: true });
    await writeFileAtomic(this.picturePath(projectId), png);
  }
}
