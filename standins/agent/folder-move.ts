// Moving what a folder holds into another. Within one file system each entry is renamed, which is
// instant and never leaves it half in both places; across file systems it is copied and removed from
// the old place only once its copy is complete, so a failure part-way leaves it whole in one of them.
import { cp, mkdir, readdir, rename as renameEntry, rm } from "node:fs/promises";
import { join } from "node:path";

export type Rename = (from: string, to: string) => Promise<void>;

/** The names in `dir`; `undefined` when there is no such folder. */
export async function entriesOf(dir: string): Promise<string[] | undefined> {
  try {
    return await readdir(dir);
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code === "ENOENT") return undefined;
    throw error;
  }
}

async function copyThenRemove(from: string, to: string): Promise<void> {
  await cp(from, to, { recursive: true, errorOnExist: true, force: false });
  // A project's install may still be writing there; removal tries again rather than leave half.
  await rm(from, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}

/** Moves every entry of `from` into `to`, made when missing; `rename` is the file system's own. */
export async function moveEntries(from: string, to: string, rename: Rename = renameEntry): Promise<void> {
  await mkdir(to, { recursive: true });
  for (const name of (await entriesOf(from)) ?? []) {
    const source = join(from, name);
    const target = join(to, name);
    try {
      await rename(source, target);
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== "EXDEV") throw error;
      await copyThenRemove(source, target);
    }
  }
}
