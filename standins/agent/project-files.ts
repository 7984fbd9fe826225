// Reading and writing files inside a project folder; one lock per file serves user saves and run writes alike.
import { readdir, rm } from "node:fs/promises";
import { join } from "node:path";
import { badRequest, conflict, notFound } from "../lib/http.ts";
import { openOptional, readOptional, TEMP_PREFIX, writeFileAtomic } from "../lib/files.ts";
import { KeyedLock } from "./keyed-lock.ts";
import { resolveInProject } from "./paths.ts";

const SKIPPED_FOLDERS = new Set([".git", "node_modules"]);

export interface FileWrite {
  /** The file's bytes before the write; null when it did not exist. */
  before: Buffer | null;
}

export class ProjectFiles {
  private readonly locks = new KeyedLock();

  async read(root: string, path: string): Promise<Buffer | null> {
    return readOptional(await resolveInProject(root, path));
  }

  /** The file opened for reading, for answers that stream it; null when there is none. */
  async open(root: string, path: string) {
    return openOptional(await resolveInProject(root, path));
  }

  async readText(root: string, path: string): Promise<string> {
    const bytes = await this.read(root, path);
    if (bytes === null) throw notFound(`file not found: ${path}`);
    return bytes.toString("utf8");
  }

  /**
   * Replaces a file atomically. With `expected`, the write happens only while the file still reads
   * as that text (as `readText` gives it) or holds those bytes; otherwise 409 `file_changed`. Or
   * `expected` checks the file's bytes as the write finds them (null when there is none): the
   * write happens only when it does not throw.
   */
  async write(
    root: string,
    path: string,
    data: string | Uint8Array,
    expected?: string | Uint8Array | ((before: Buffer | null) => void),
  ): Promise<FileWrite> {
    const absolute = await resolveInProject(root, path);
    return this.locks.run(absolute, async () => {
      const before = await readOptional(absolute);
      if (typeof expected === "function") expected(before);
      else if (expected !== undefined && (before === null || !holds(before, expected))) {
        throw conflict("the file changed on disk since it was read", "file_changed");
      }
      try {
        await writeFileAtomic(absolute, data);
      } catch (error) {
        const code = (error as NodeJS.ErrnoException).code;
        if (code === "ENOTDIR" || code === "EISDIR" || code === "EEXIST")
          throw badRequest(`cannot write a file at ${path}`);
        throw error;
      }
      return { before };
    });
  }

  async remove(root: string, path: string): Promise<FileWrite> {
    const absolute = await resolveInProject(root, path);
    return this.locks.run(absolute, async () => {
      const before = await readOptional(absolute);
      await rm(absolute, { force: true });
      return { before };
    });
  }

  /** Every file of the project, project-relative with `/`, sorted; version control and dependencies left out. */
  async list(root: string): Promise<string[]> {
    const out: string[] = [];
    const walk = async (dir: string, prefix: string) => {
      const entries = await readdir(dir, { withFileTypes: true });
      for (const entry of entries) {
        if (entry.name.startsWith(TEMP_PREFIX)) continue;
        if (entry.isDirectory()) {
          if (!SKIPPED_FOLDERS.has(entry.name)) await walk(join(dir, entry.name), `${prefix}${entry.name}/`);
        } else if (entry.isFile()) {
          out.push(`${prefix}${entry.name}`);
        }
      }
    };
    await walk(root, "");
    return out.sort();
  }
}

/** Whether a file's bytes are `expected`: the same bytes, or the same text once decoded. */
function holds(bytes: Buffer, expected: string | Uint8Array): boolean {
  return typeof expected === "string" ? bytes.toString("utf8") === expected : bytes.equals(expected);
}
